#!/usr/bin/python3
"""A real SMTP server for the mail tests: aiosmtpd on 127.0.0.1:PORT with
AUTH (LOGIN and PLAIN) required for one account, in one of three modes:
plain, starttls (STARTTLS offered and required before AUTH) or implicit
(TLS from the first byte). Every message is stored whole as OUT/N.eml;
every line the server reads goes to the log, so a test can tell that no
MAIL FROM arrived. Runs until SIGTERM."""
import argparse
import logging
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

p = argparse.ArgumentParser()
p.add_argument("--port", type=int, required=True)
p.add_argument("--mode", choices=["plain", "starttls", "implicit"], default="plain")
p.add_argument("--cert")
p.add_argument("--key")
p.add_argument("--user", default="monitor")
p.add_argument("--password", default="s3cret")
p.add_argument("--out", required=True)
p.add_argument("--log", required=True)
args = p.parse_args()

logging.basicConfig(filename=args.log, level=logging.DEBUG,
                    format="%(asctime)s %(name)s %(message)s")


class Store:
    def __init__(self):
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            name = os.path.join(args.out, "%d.eml" % self.count)
        with open(name + ".tmp", "wb") as f:
            f.write(envelope.original_content)
        os.rename(name + ".tmp", name)
        return "250 OK stored"


def authenticator(server, session, envelope, mechanism, data):
    ok = (isinstance(data, LoginPassword) and data.login.decode() == args.user
          and data.password.decode() == args.password)
    return AuthResult(success=ok, handled=False)


context = None
if args.mode != "plain":
    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)

# aiosmtpd does not count TLS from the first byte as encryption for AUTH,
# so only STARTTLS asks for it.
kwargs = dict(hostname="127.0.0.1", port=args.port, authenticator=authenticator,
              auth_required=True, auth_require_tls=args.mode == "starttls")
if args.mode == "starttls":
    kwargs.update(tls_context=context, require_starttls=True)
elif args.mode == "implicit":
    kwargs.update(ssl_context=context)
controller = Controller(Store(), **kwargs)
controller.start()
stop = threading.Event()
signal.signal(signal.SIGTERM, lambda *_: stop.set())
signal.signal(signal.SIGINT, lambda *_: stop.set())
stop.wait()
controller.stop()
