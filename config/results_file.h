// The result file: one value per item in section `Results`, keyed by node
// id, "status||result time||busy||explanation||result text". The service
// writes it for every report notice; the console reads it on its timer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wdl {

struct ConfigStore;
struct ConfigNode;

struct ResultRecord {
    int32_t status = 0;
    int64_t resultTime = 0;
    int32_t busy = 0;
    std::string explanation;
    std::string resultText;
};

// The value written for a node. Line breaks in the texts become blanks and
// runs of '|' shrink to one, so that no text shifts the fields after it.
std::string FormatResultValue(const ConfigNode& node);
// Service: writes the node's value. 1 or 0.
int WriteResult(const ConfigStore& store, const ConfigNode& node);
// Service: removes the result file (at start and at stop). 1 when it is gone.
int DeleteResultFile(const ConfigStore& store);

// Field k (from 0) of a value: after k "||", up to the next "||", at most 384
// characters; empty when the value has fewer fields.
std::string ResultField(std::string_view value, int k);
// Splits a value of any shape; missing fields read as 0 or empty.
ResultRecord SplitResultValue(std::string_view value);

// Console: reads section `Results` once, whole (a result per item passes the
// 32767 bytes of a section read long before the tree's 2047 items), and
// splits every value in it (each taken as at most 8192 characters).
std::unordered_map<int32_t, ResultRecord> ReadResults(ConfigStore& store);

} // namespace wdl
