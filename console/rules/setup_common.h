// Pieces every monitor setup dialog shares: where a dialog starts from, the
// verdict of its checks, the characters of ParamByteCodes, single-line text,
// server names, paths that must name a file on some computer, and the split
// of a typed URL into host and path.
#pragma once

#include "config/config_node.h"

#include <cstdint>
#include <string>

namespace wdl::console {

// A refused OK: the text to show, and whether it carries the error icon.
// An empty text lets the dialog close.
struct Verdict {
    std::string text;
    bool errorIcon = true;
    bool ok() const { return text.empty(); }
};
inline Verdict Refuse(const char* text, bool errorIcon = true) {
    return {text, errorIcon};
}

// The values a dialog starts from: the copy itself when it already is of the
// dialog's type or of the same family (30/31/32, 110/111), else a blank node
// with the defaults of `type`.
NodeConfig SetupStart(const NodeConfig& copy, int32_t type, const std::string& root);
bool SameFamily(int32_t a, int32_t b);

// OK writes the dialog's type. Keys of the earlier type stay, except the
// proxy password of an Http/Https item: only that type keeps it protected
// in the tree file, so under any other type it would be stored in clear.
void SetType(NodeConfig& copy, int32_t type);

// Sets character `index` of a byte-code string, padding with "0" up to it;
// the other characters stay.
void SetByteCode(std::string& codes, size_t index, char c);
inline void SetByteFlag(std::string& codes, size_t index, bool on) {
    SetByteCode(codes, index, on ? '1' : '0');
}
// Character `index`, or '0' past the end.
char ByteCodeAt(const std::string& codes, size_t index);
inline bool ByteFlag(const std::string& codes, size_t index) {
    return ByteCodeAt(codes, index) == '1';
}

// Text from a single-line field: CR and LF become blanks (a pasted line
// break must never reach the tree file).
std::string SingleLine(const std::string& text);
// Blanks and tabs around removed.
std::string Trim(const std::string& text);
// A computer name as stored: without leading backslashes, one line, cut to
// the item text width.
std::string ServerName(const std::string& text);
// A field value as stored: one line, cut to the item text width.
std::string FieldValue(const std::string& text);

// A path the service can open: the UNC form ("\\server\share..." with "\"
// or "/", at least five characters, another separator from the fourth
// character on) or an absolute local path, which names a file on the
// service's computer.
bool IsUncForm(const std::string& path);
bool IsServicePath(const std::string& path);
// The server of a UNC path (between the leading two separators and the
// next one); "localhost" for a local path.
std::string PathServer(const std::string& path);

// A URL as typed, split into host and path. The scheme prefix is dropped in
// any case; only the host is lower-cased, since paths and queries on the
// servers are case-sensitive. At most 260 characters are taken.
struct UrlParts {
    std::string server;
    std::string path; // "/..." or empty
};
UrlParts SplitUrl(const std::string& text, bool ftp);

// The decimal of a number field, or `fallback` when it holds 0 or nothing.
std::string NonZeroOr(const std::string& stored, const char* fallback);

} // namespace wdl::console
