// Array functions. Arrays are SafeArrays of Variants; Array and Split make
// zero-based vectors.
#include "scripthost/vbscript/builtin_args.h"
#include "scripthost/vbscript/run_limits.h"
#include "scripthost/vbscript/text_search.h"

#include <algorithm>
#include <cctype>

namespace wdl::vbs {

using namespace automation;

namespace {

// Type mismatch (13) covers an omitted argument, a non-array, and an array variable that has no
// storage yet. The reference points into the caller's value, so nothing is copied.
const ArrayPtr& ArrayArg(BuiltinCall& c, size_t i) {
    if (!HasArg(c, i) || !c.args[i].isArray()) Raise(13);
    const ArrayPtr& a = c.args[i].array();
    if (!a) Raise(13);
    return a;
}

Value MakeArray(std::vector<Value> items) {
    return Value(NewArray(std::move(items)));
}

std::string Lower(std::string s) {
    for (char& ch : s)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    return s;
}

// Each argument becomes one element, in call order. The values are copied out of the ArgList
// because it may refer to the caller's variables.
Value Array(BuiltinCall& c) {
    std::vector<Value> items;
    items.reserve(c.args.size());
    for (size_t i = 0; i < c.args.size(); ++i)
        items.push_back(c.args[i]);
    return MakeArray(std::move(items));
}

// Split("a,b,c", ",", 2): the loop runs while fewer than 1 part exists, so it cuts once to give
// "a", and the remainder "b,c" becomes the last element. A count of -1 cuts at every delimiter.
Value Split(BuiltinCall& c) {
    Value e = ArgValue(c, 0);
    if (e.isNull()) Raise(94);
    std::string s = ToStr(e);
    std::string delim = HasArg(c, 1) ? ToStr(ArgValue(c, 1)) : " ";
    int32_t count = LongArg(c, 2, -1);
    int mode = CompareArg(c, 3);
    if (count < -1) Raise(5);
    std::vector<Value> parts;
    // An empty string or a count of 0 gives an empty array. An empty delimiter gives the whole
    // string as one element.
    if (s.empty() || count == 0) return MakeArray({});
    if (delim.empty()) return MakeArray({Value(s)});
    std::string hay = mode == kTextCompare ? FoldCase(s) : std::string();
    std::string needle = mode == kTextCompare ? FoldCase(delim) : delim;
    // For text compare the search runs over folded copies, but the parts are cut from the original
    // s at the positions found there.
    std::string_view text = mode == kTextCompare ? std::string_view(hay) : std::string_view(s);
    size_t pos = 0;
    while (count < 0 || int32_t(parts.size()) < count - 1) {
        size_t p = FindFirst(text, needle, pos);
        if (p == std::string::npos) break;
        parts.emplace_back(s.substr(pos, p - pos));
        pos = p + delim.size();
        // PollRun is called once per 1024 parts rather than once per part.
        if ((parts.size() & 1023) == 0) {
            PollRun();
        }
    }
    parts.emplace_back(s.substr(pos));
    return MakeArray(std::move(parts));
}

// Null elements add nothing, but their delimiter stays: Join(Array("a", Null, "b"), "-") is
// "a--b". The size check runs every 1024 elements and again at the end, so the output cannot grow
// far past the limit before it is caught.
Value Join(BuiltinCall& c) {
    const ArrayPtr& a = ArrayArg(c, 0);
    if (a->bounds.size() != 1) Raise(5);
    std::string delim = HasArg(c, 1) ? ToStr(ArgValue(c, 1)) : " ";
    std::string out;
    for (size_t i = 0; i < a->data.size(); ++i) {
        if (i) out += delim;
        const Value& v = a->data[i];
        if (v.isString())
            out += v.str();
        else if (!v.isNull())
            out += ToStr(v);
        if ((i & 1023) == 1023) {
            CheckStringSize(out.size());
            PollRun();
        }
    }
    CheckStringSize(out.size());
    return Value(std::move(out));
}

// The kept items are their ToStr text, not the original values. A Null item raises 94.
Value Filter(BuiltinCall& c) {
    const ArrayPtr& a = ArrayArg(c, 0);
    if (a->bounds.size() != 1) Raise(5);
    Value v = ArgValue(c, 1);
    if (v.isNull()) Raise(94);
    std::string what = ToStr(v);
    bool include = !HasArg(c, 2) || ToBool(c.args[2]);
    int mode = CompareArg(c, 3);
    if (mode == kTextCompare) what = Lower(what);
    std::vector<Value> out;
    for (const Value& item : a->data) {
        if (item.isNull()) Raise(94);
        std::string s = ToStr(item);
        bool found = FindFirst(mode == kTextCompare ? Lower(s) : s, what) != std::string::npos;
        if (found == include) out.emplace_back(std::move(s));
    }
    return MakeArray(std::move(out));
}

// The dimension argument defaults to 1 and must lie between 1 and the number of dimensions, or 9
// is raised.
const SafeArray::Bound& Dimension(BuiltinCall& c) {
    // A dynamic array not yet given elements has no bounds to tell.
    if (HasArg(c, 0) && c.args[0].isArray() && !c.args[0].array()) Raise(9);
    const ArrayPtr& a = ArrayArg(c, 0);
    int32_t dim = LongArg(c, 1, 1);
    if (dim < 1 || size_t(dim) > a->bounds.size()) Raise(9);
    return a->bounds[size_t(dim - 1)];
}

Value LBound(BuiltinCall& c) {
    return Value(int32_t(Dimension(c).lower));
}

Value UBound(BuiltinCall& c) {
    const SafeArray::Bound& b = Dimension(c);
    // A dimension with lower 0 and count 0 answers -1, as an empty Array() does.
    return Value(int32_t(b.lower + int32_t(b.count) - 1));
}

const BuiltinDef kArrays[] = {
    {"Array", 0, -1, Array},  {"Split", 1, 4, Split},   {"Join", 1, 2, Join},
    {"Filter", 2, 4, Filter}, {"LBound", 1, 2, LBound}, {"UBound", 1, 2, UBound},
};

} // namespace

std::span<const BuiltinDef> ArrayBuiltins() {
    return kArrays;
}

} // namespace wdl::vbs
