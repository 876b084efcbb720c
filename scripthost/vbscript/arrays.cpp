#include "scripthost/vbscript/arrays.h"

#include "scripthost/vbscript/operators.h"

namespace wdl::vbs {

namespace {
// Beyond this many elements an array is refused with "Out of memory"
// rather than letting one script take all of the process's memory.
constexpr uint64_t kMaxElements = uint64_t(1) << 26;
} // namespace

Value MakeArray(const std::vector<int32_t>& upper) {
    auto a = std::make_shared<automation::SafeArray>();
    uint64_t total = 1;
    for (int32_t ub : upper) {
        if (ub < -1) Raise(9);
        uint32_t count = uint32_t(int64_t(ub) + 1);
        a->bounds.push_back({0, count});
        total *= count;
        if (total > kMaxElements) Raise(7);
    }
    a->data.resize(size_t(total));
    return Value(a);
}

Value& ArrayElement(automation::SafeArray& a, const Value* const* idx, size_t n) {
    if (n != a.bounds.size()) Raise(9);
    int64_t offset = 0, stride = 1;
    for (size_t d = 0; d < n; ++d) {
        int64_t i = int64_t(ToLong(*idx[d])) - a.bounds[d].lower;
        if (i < 0 || i >= int64_t(a.bounds[d].count)) Raise(9);
        offset += i * stride;
        stride *= a.bounds[d].count;
    }
    if (offset < 0 || size_t(offset) >= a.data.size()) Raise(9);
    return a.data[size_t(offset)];
}

void ReDimArray(Value& target, const std::vector<int32_t>& upper, bool preserve) {
    Value fresh = MakeArray(upper);
    if (preserve && target.isArray() && target.array()) {
        const automation::SafeArray& old = *target.array();
        automation::SafeArray& now = *fresh.array();
        if (old.bounds.size() != now.bounds.size()) Raise(9);
        // Only the last dimension may change size when preserving.
        for (size_t d = 0; d + 1 < old.bounds.size(); ++d)
            if (old.bounds[d].count != now.bounds[d].count) Raise(9);
        size_t dims = old.bounds.size();
        std::vector<uint32_t> i(dims, 0);
        for (size_t k = 0; k < old.data.size(); ++k) {
            // Position k in the old array as an index tuple.
            size_t rest = k;
            bool inside = true;
            size_t off = 0, stride = 1;
            for (size_t d = 0; d < dims; ++d) {
                i[d] = uint32_t(rest % old.bounds[d].count);
                rest /= old.bounds[d].count;
                if (i[d] >= now.bounds[d].count) inside = false;
                off += i[d] * stride;
                stride *= now.bounds[d].count;
            }
            if (inside) now.data[off] = old.data[k];
        }
    }
    target = std::move(fresh);
}

automation::ArrayPtr DeepCopy(const automation::SafeArray& a) {
    auto c = std::make_shared<automation::SafeArray>(a);
    for (auto& v : c->data)
        if (v.isArray() && v.array()) v = Value(DeepCopy(*v.array()));
    return c;
}

} // namespace wdl::vbs
