#!/usr/bin/env python3
"""Reads one `wdlctl --json` output with Python's json module and checks the
documented shape of that command's output."""
import json
import sys

kind, path = sys.argv[1], sys.argv[2]
with open(path, encoding="utf-8") as f:
    doc = json.load(f)


def expect(cond, what):
    if not cond:
        print(f"{kind}: {what}: {json.dumps(doc)[:400]}")
        sys.exit(1)


if kind == "status":
    items = doc["items"]
    by_path = {i["path"]: i for i in items}
    expect(set(by_path) >= {"Web/Intranet", "Web/Shop", "Pings/Loop"}, "paths")
    loop = by_path["Pings/Loop"]
    expect(loop["state"] == "Failure" and loop["status"] == 3, "state")
    expect(loop["type"] == "ping" and loop["typeName"] == "Icmp Ping", "type")
    expect(loop["lastCheck"] == 1700000000 and isinstance(loop["busy"], bool), "time")
    expect(loop["result"] == "text of Failure" and loop["explanation"] == "", "texts")
elif kind == "show":
    expect(doc["id"] == 101 and doc["path"] == "Web/Intranet", "id")
    keys = doc["keys"]
    expect(keys["ParamPassword"] == "********" and keys["Type"] == "33", "keys")
    expect(list(keys)[0] == "CfgTime" and "Child" not in keys, "key order")
elif kind == "tree":
    expect(doc["id"] == 1 and doc["type"] == "folder", "root")
    web = doc["children"][0]
    expect(web["name"] == "Web" and web["children"][0]["type"] == "http", "children")
elif kind == "log":
    texts = [e["text"] for e in doc["entries"]]
    expect(texts == ["first", 'second "quoted" \\ text', "[Loop] : third"], "order")
    expect(doc["entries"][0]["time"] == 1700000001, "time")
elif kind == "history":
    expect(doc["records"] == [] and doc["path"] == "Pings", "records")
elif kind == "settings":
    expect(doc["section"] == "SMTP" and doc["keys"]["TlsMode"] == "1", "keys")
elif kind == "add":
    expect(isinstance(doc["id"], int) and doc["id"] > 2, "id")
else:
    expect(False, "unknown kind")
