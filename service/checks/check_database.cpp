/*
 * Turns an ODBC or Oracle plug-in's result code and text into a DatabaseOutcome. The text is
 * passed through OneLine with width kOutcomeWidth.
 */
#include "service/checks/check_database.h"

#include "config/text_clean.h"
#include "plugins/odbc/odbc_texts.h"

namespace wdl {

namespace {

constexpr size_t kOutcomeWidth = 384;

int32_t StatusOf(int result) {
    // Only 1 and 2 pass through; any other result, negatives included, becomes 0.
    return result == 1 ? 1 : result == 2 ? 2 : 0;
}

} // namespace

DatabaseOutcome OdbcOutcome(int result, const std::string& pluginText) {
    DatabaseOutcome out{StatusOf(result), result == 1 ? kDatabaseRunningText
                                                      : kDatabaseNotRunningText};
    const std::string prefix = std::string(odbc::kConnectFailed) + odbc::kReasonSeparator;
    // The driver's reason is appended only on a non-success result, and only when the plug-in text
    // starts with the connect-failed text followed by the separator.
    if (result != 1 && pluginText.compare(0, prefix.size(), prefix) == 0)
        out.text += " (" + pluginText.substr(prefix.size()) + ")";
    out.text = OneLine(out.text, kOutcomeWidth);
    return out;
}

DatabaseOutcome OracleOutcome(bool probe, int result, const std::string& pluginText) {
    // In probe mode the refusal code anywhere in the text overrides the result code.
    if (probe && pluginText.find("01017") != std::string::npos) return {1, kDatabaseRunningText};
    return {StatusOf(result), OneLine(pluginText, kOutcomeWidth)};
}

} // namespace wdl
