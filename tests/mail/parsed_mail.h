// A delivered or composed message as Python's email package reads it
// (tests/mail/check_mail.py): key -> value, texts and contents in hex.
#pragma once

#include <map>
#include <string>

namespace wdl::test {

using ParsedMail = std::multimap<std::string, std::string>;

ParsedMail ParseWithPython(const std::string& file);
// The value of `key`, or "<missing>".
std::string Value(const ParsedMail& p, const std::string& key);
std::string Hex(const std::string& s);
// The maildir stores lines ended by a line feed alone.
std::string UnixLines(std::string s);

} // namespace wdl::test
