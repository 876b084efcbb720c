#!/usr/bin/python3
"""Reads an availability report as a browser would and prints its tables as
JSON: a list of tables, each a list of rows, each a list of cell texts (a
<br> is a line break), plus the title."""
import json
import sys
from html.parser import HTMLParser


class Tables(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.title, self.in_title = [], "", False
        self.cell = None

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables.append({"attrs": dict(attrs), "rows": []})
        elif tag == "tr":
            self.tables[-1]["rows"].append([])
        elif tag == "td":
            self.cell = ""
        elif tag == "br" and self.cell is not None:
            self.cell += "\n"
        elif tag == "title":
            self.in_title = True

    def handle_endtag(self, tag):
        if tag == "td":
            self.tables[-1]["rows"][-1].append(self.cell)
            self.cell = None
        elif tag == "title":
            self.in_title = False

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        elif self.in_title:
            self.title += data


p = Tables()
p.feed(open(sys.argv[1], encoding="utf-8").read())
print(json.dumps({"title": p.title, "tables": p.tables}))
