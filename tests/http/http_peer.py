#!/usr/bin/env python3
"""Small HTTP peers for the plug-in tests, each on 127.0.0.1:PORT.

  ntlm PORT LOG        NTLM only; writes the type-3 user name to LOG
  negotiate PORT LOG   offers Negotiate and NTLM, accepts NTLM as above
  endless PORT         200 whose body never ends
  headers PORT         a status line followed by header lines for ever
"""
import base64
import http.server
import socketserver
import struct
import sys
import time

MODE, PORT = sys.argv[1], int(sys.argv[2])
LOG = sys.argv[3] if len(sys.argv) > 3 else None

NTLMSSP = b"NTLMSSP\x00"
FLAGS = 0x00000001 | 0x00000200 | 0x00008000  # unicode, NTLM, always sign


def challenge():
    return (NTLMSSP + struct.pack("<I", 2) + struct.pack("<HHI", 0, 0, 48) +
            struct.pack("<I", FLAGS) + b"\x01\x23\x45\x67\x89\xab\xcd\xef" +
            b"\x00" * 8 + struct.pack("<HHI", 0, 0, 48))


def user_of(msg):
    length, _, offset = struct.unpack("<HHI", msg[36:44])
    flags = struct.unpack("<I", msg[60:64])[0] if len(msg) >= 64 else 0
    raw = msg[offset:offset + length]
    return raw.decode("utf-16-le") if flags & 1 else raw.decode("latin-1")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if MODE in ("ntlm", "negotiate"):
            return self.auth()
        if MODE == "endless":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            block = b"x" * 4096
            while True:
                self.wfile.write(block)
                time.sleep(0.001)

    def auth(self):
        header = self.headers.get("Authorization", "")
        if header.startswith("NTLM "):
            msg = base64.b64decode(header[5:])
            kind = struct.unpack("<I", msg[8:12])[0]
            if kind == 1:
                token = base64.b64encode(challenge()).decode()
                return self.reply(401, b"", [("WWW-Authenticate", "NTLM " + token)])
            if kind == 3:
                user = user_of(msg)
                if LOG:
                    with open(LOG, "a") as f:
                        f.write(user + "\n")
                return self.reply(200, ("hello " + user).encode())
        offers = [("WWW-Authenticate", "NTLM")]
        if MODE == "negotiate":
            offers.insert(0, ("WWW-Authenticate", "Negotiate"))
        self.reply(401, b"denied", offers)


class Headers(socketserver.StreamRequestHandler):
    def handle(self):
        self.rfile.readline()
        self.wfile.write(b"HTTP/1.1 200 OK\r\n")
        n = 0
        while True:
            self.wfile.write(b"X-More-%d: yes\r\n" % n)
            n += 1
            time.sleep(0.001)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


class RawServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


if MODE == "headers":
    RawServer(("127.0.0.1", PORT), Headers).serve_forever()
else:
    Server(("127.0.0.1", PORT), Handler).serve_forever()
