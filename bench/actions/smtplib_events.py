#!/usr/bin/env python3
"""Sends COUNT messages to HOST:PORT with smtplib, one connection each: the
texts the e-mail action makes of a failure event with the default
templates, so both sides send the same."""
import smtplib
import sys
import time
from email.message import EmailMessage

host, port, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
start = time.monotonic()
for i in range(count):
    name = "item %d" % (1000 + i)
    now = time.localtime()
    msg = EmailMessage()
    msg["From"] = '"Orvanta Wardline" <bench@example.org>'
    msg["To"] = '"sink@example.org" <sink@example.org>'
    msg["Subject"] = "Failure: " + name
    msg.set_content(
        "Message from Orvanta Wardline, %s %s:\r\n\r\nItem:\r\n    %s\r\nResult:\r\n"
        "    Failure\r\nExplanation:\r\n    Request timed out"
        % (time.strftime("%m/%d/%Y", now), time.strftime("%H:%M:%S", now), name))
    with smtplib.SMTP(host, port) as s:
        s.send_message(msg)
took = time.monotonic() - start
print("%d messages in %.2f s (%.0f/s)" % (count, took, count / took))
