#!/usr/bin/env python3
"""Parses one delivered message with Python's email package and prints what
a reader sees, one "key<TAB>value" line each: subject, addresses, body text
and attachments (contents in hexadecimal)."""
import email
import email.policy
import sys

with open(sys.argv[1], "rb") as f:
    msg = email.message_from_binary_file(f, policy=email.policy.default)

out = {
    "subject": msg["Subject"],
    "from": [a.addr_spec for a in msg["From"].addresses] if msg["From"] else [],
    "to": [a.addr_spec for a in msg["To"].addresses] if msg["To"] else [],
    "cc": [a.addr_spec for a in msg["Cc"].addresses] if msg["Cc"] else [],
    "multipart": msg.get_content_type(),
    "body": "",
    "body_charset": "",
    "attachments": [],
    "defects": len(msg.defects),
}
for part in msg.walk():
    if part.is_multipart():
        continue
    if part.get_content_disposition() == "attachment":
        out["attachments"].append({
            "name": part.get_filename(),
            "type": part.get_content_type(),
            "hex": part.get_payload(decode=True).hex(),
        })
    elif not out["body"]:
        out["body"] = part.get_payload(decode=True).decode(part.get_content_charset() or "ascii")
        out["body_charset"] = part.get_content_charset() or ""
for key, value in out.items():
    if key == "attachments":
        for a in value:
            print("attachment\t%s\t%s\t%s" % (a["name"], a["type"], a["hex"]))
    elif isinstance(value, list):
        print("%s\t%s" % (key, ",".join(value)))
    elif key == "body":
        print("body\t%s" % value.encode("utf-8").hex())
    else:
        print("%s\t%s" % (key, value))
