// Header values that any reader can take apart: text that is not ASCII
// goes out as RFC 2047 encoded-words (UTF-8, Q or B, whichever is shorter),
// long values are folded between words, and no value can carry a line
// break of its own into the header block. ASCII text that fits a line is
// written exactly as it was given.
#pragma once

#include <string>
#include <string_view>

namespace wdl::mail {

// RFC 5322: a header line must not pass 998 characters; 78 is the line
// length folding aims at.
inline constexpr size_t kMaxHeaderLine = 998;
inline constexpr size_t kFoldAt = 78;
// RFC 2047: an encoded-word is at most 75 characters.
inline constexpr size_t kMaxEncodedWord = 75;

// CR, LF and NUL become blanks: a value never adds a header line.
std::string OneHeaderLine(std::string_view text);

// True when every byte is printable ASCII, blank or tab.
bool IsPlainAscii(std::string_view text);

// `text` as encoded-words separated by "\r\n " folds. `used` is the number
// of characters the line already holds before the first word.
std::string EncodeWords(std::string_view text, size_t used);

// An unstructured value (Subject, Organization) that starts after `used`
// characters of its line: plain ASCII whose line fits 998 characters as it
// is; a longer one folded at blanks; anything else as encoded-words.
std::string HeaderText(std::string_view text, size_t used);

// The display name of a mailbox followed by one blank, "" when empty: in
// double quotes when it is plain ASCII, else as encoded-words (which must
// not stand inside quotes).
std::string DisplayNamePhrase(std::string_view name, size_t used);

// A MIME parameter (`name`, `filename`): `key="value"` as always for
// printable ASCII without quotes or backslashes; anything else in the
// RFC 2231 form (UTF-8, percent-encoded), cut into numbered continuations
// on lines of their own.
std::string HeaderParameter(std::string_view key, std::string_view value);

} // namespace wdl::mail
