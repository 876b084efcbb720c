#!/usr/bin/env python3
"""Sends COUNT small messages to HOST:PORT with smtplib, one connection each;
with "starttls USER PASSWORD CAFILE" also STARTTLS (the certificate checked
against CAFILE) and login()."""
import smtplib
import ssl
import sys
import time
from email.message import EmailMessage

host, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
tls = len(sys.argv) == 8 and sys.argv[4] == "starttls"
if tls:
    user, password = sys.argv[5], sys.argv[6]
    context = ssl.create_default_context(cafile=sys.argv[7])
start = time.monotonic()
for i in range(count):
    msg = EmailMessage()
    msg["From"] = "bench@example.org"
    msg["To"] = '"Sink" <sink@example.org>'
    msg["Subject"] = "Message %d" % i
    msg.set_content("A small message body.\n")
    with smtplib.SMTP(host, port) as s:
        if tls:
            s.starttls(context=context)
            s.login(user, password)
        s.send_message(msg)
took = time.monotonic() - start
print("%d messages in %.2f s (%.0f/s)" % (count, took, count / took))
