#!/usr/bin/env python3
"""Parses one delivered message with Python's email package and prints what
a reader sees, one "key<TAB>value" line each: subject, addresses, display
names, body text and attachments (texts as UTF-8 and contents in
hexadecimal), the header names in order and the longest header line."""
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
# Texts a test compares byte for byte, as UTF-8 in hexadecimal.
out["subject_hex"] = str(msg["Subject"])
out["from_name_hex"] = [a.display_name for a in msg["From"].addresses] if msg["From"] else []
out["to_names_hex"] = [a.display_name for a in msg["To"].addresses] if msg["To"] else []
with open(sys.argv[1], "rb") as f:
    head = f.read().replace(b"\r\n", b"\n").split(b"\n\n", 1)[0]
out["header_names"] = [line.split(b":", 1)[0].decode("ascii", "replace")
                       for line in head.split(b"\n") if line and line[:1] not in b" \t"]
out["longest_header_line"] = str(max(len(line) for line in head.split(b"\n")))
for key, value in out.items():
    if key == "attachments":
        for a in value:
            print("attachment\t%s\t%s\t%s" % (a["name"], a["type"], a["hex"]))
    elif key.endswith("_hex"):
        text = value if isinstance(value, str) else "\x1f".join(value)
        print("%s\t%s" % (key, text.encode("utf-8").hex()))
    elif isinstance(value, list):
        print("%s\t%s" % (key, ",".join(value)))
    elif key == "body":
        print("body\t%s" % value.encode("utf-8").hex())
    else:
        print("%s\t%s" % (key, value))
