/*
 * Builds and splits the per-node values of the result file's `Results` section. The service
 * formats a node's status, time, busy flag and two texts into one "||"-separated value and writes
 * it under the node id. The console reads the whole section once and splits every "id=value" line
 * into a ResultRecord. Each text field is cut to kTextWidth when written and again when read.
 */
#include "config/results_file.h"

#include "config/config_node.h"
#include "config/config_store.h"
#include "config/text_clean.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace wdl {

namespace {

constexpr const char* kSection = "Results";
// Values longer than this are cut before they are split.
constexpr size_t kValueSeen = 8192;

// A missing field reaches ParseNumber as an empty string.
long FieldNumber(std::string_view value, int k) {
    return ParseNumber(ResultField(value, k).c_str());
}

} // namespace

std::string FormatResultValue(const ConfigNode& node) {
    std::string explanation = FieldText(node.run.explanation, kTextWidth);
    // A trailing '|' would join the separator after it into "||" one byte
    // early; the result text is last, so only the explanation needs this.
    while (!explanation.empty() && explanation.back() == '|')
        explanation.pop_back();
    // Status 2, time 1000, busy 0, explanation "x" and result "y" give "2||1000||0||x||y".
    return std::to_string(node.run.status) + "||" + std::to_string(node.run.resultTime) + "||" +
           std::to_string(node.run.busy) + "||" + explanation + "||" +
           FieldText(node.run.resultText, kTextWidth);
}

int WriteResult(const ConfigStore& store, const ConfigNode& node) {
    return PutString(kSection, std::to_string(node.id).c_str(), FormatResultValue(node).c_str(),
                     store.resultFile);
}

int DeleteResultFile(const ConfigStore& store) {
    // A file that is already missing counts as removed.
    return ::unlink(store.resultFile.c_str()) == 0 || errno == ENOENT ? 1 : 0;
}

std::string ResultField(std::string_view value, int k) {
    size_t pos = 0;
    // Skips k separators: for "2||1000||0||x||y" and k 3, pos ends just after the third "||", and
    // the field is "x".
    for (int i = 0; i < k; ++i) {
        size_t sep = value.find("||", pos);
        if (sep == std::string_view::npos) return {};
        pos = sep + 2;
    }
    // The last field has no "||" after it and runs to the end of the value.
    size_t end = value.find("||", pos);
    std::string_view field =
        value.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    return CutToWidth(field, kTextWidth);
}

ResultRecord SplitResultValue(std::string_view value) {
    ResultRecord r;
    r.status = ClampInt32(FieldNumber(value, 0));
    r.resultTime = FieldNumber(value, 1);
    r.busy = ClampInt32(FieldNumber(value, 2));
    r.explanation = ResultField(value, 3);
    r.resultText = ResultField(value, 4);
    return r;
}

std::unordered_map<int32_t, ResultRecord> ReadResults(ConfigStore& store) {
    std::unordered_map<int32_t, ResultRecord> out;
    std::string whole;
    ReadWholeSection(store, kSection, store.resultFile, whole);
    std::string_view list(whole);
    size_t pos = 0;
    // The section text is NUL-separated lines. The scan stops at the end or at an empty line,
    // which is the double NUL.
    while (pos < list.size() && list[pos] != '\0') {
        size_t end = list.find('\0', pos);
        if (end == std::string_view::npos) end = list.size();
        std::string_view line = list.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        // Lines without '=' or with an empty key are skipped.
        if (eq == std::string_view::npos || eq == 0) continue;
        std::string key(line.substr(0, eq));
        // Only keys that are node ids; EXISTS and stray lines are skipped.
        if (key.find_first_not_of("-0123456789") != std::string::npos) continue;
        // Digit strings that do not fit are narrowed through ClampInt32.
        int32_t id = ClampInt32(ParseNumber(key.c_str()));
        // The first line of a key wins, as with every key lookup.
        if (out.count(id)) continue;
        out.emplace(id, SplitResultValue(line.substr(eq + 1, kValueSeen)));
    }
    return out;
}

} // namespace wdl
