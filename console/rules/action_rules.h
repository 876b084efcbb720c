// The rules of an item's action pages and of the recipient list dialog,
// without widgets: the add rule of a list, the dial string, the program
// paths and the reboot/restart choice.
#pragma once

#include <string>
#include <vector>

namespace wdl::console {

enum class RecipientKind { Email, Network, Sms };

struct RecipientTexts {
    const char* caption;
    const char* editLabel;
    const char* listLabel;
};
RecipientTexts TextsOf(RecipientKind kind);

enum class AddResult { Nothing, Refused, Add };
// "&>>": an empty text, or one that begins an entry already listed
// (ignoring case), adds nothing and says nothing; a text breaking the kind's
// rule is refused with `message`.
AddResult CheckRecipientAdd(RecipientKind kind, const std::vector<std::string>& entries,
                            const std::string& text, std::string& message);

// "ATD", "P" for pulse or "T" for tone, the prefix, the number.
std::string DialString(bool pulse, const std::string& prefix, const std::string& number);
// The number a pager block shows: the item's own, else the global default.
std::string ShownPagerNumber(const std::string& itemNumber, const std::string& globalDialString);

// One line of the Programs page as the leave check sees it.
struct ProgramLine {
    bool enabled = false;
    std::string path;
};
// Empty when the page may be left, else the message (error icon). A path
// is a UNC path or an absolute local path (see IsServicePath).
std::string CheckPrograms(const std::vector<ProgramLine>& lines);
// Where "Browse" starts: the directory of the path in the edit, else the
// root's action script directory.
std::string BrowseDirectoryFor(const std::string& path, const std::string& root);
inline constexpr const char* kProgramFilter = "Programs (*)";
inline constexpr const char* kScriptFilter = "Visual Basic Script Files (*.vbs)";

enum class RestartChoice { None = 0, Reboot = 1, Service = 2 };
// Leaving the Reboot/Restart page: empty when it may be left.
std::string CheckRestart(RestartChoice choice, const std::string& computer,
                         const std::string& onComputer, const std::string& services);
// A computer name without its leading "\\".
std::string StripComputer(const std::string& name);

} // namespace wdl::console
