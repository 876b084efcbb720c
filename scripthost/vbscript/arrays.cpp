#include "scripthost/vbscript/arrays.h"

#include "scripthost/vbscript/operators.h"
#include "scripthost/vbscript/run_limits.h"

namespace wdl::vbs {

namespace {
// Beyond this many elements an array is refused with "Out of memory"
// rather than letting one script take all of the process's memory.
constexpr uint64_t kMaxElements = uint64_t(1) << 26;
} // namespace

namespace {

// Bounds of the declared upper bounds and their element count.
std::vector<automation::SafeArray::Bound> boundsOf(const std::vector<int32_t>& upper,
                                                   size_t& total) {
    std::vector<automation::SafeArray::Bound> bounds;
    uint64_t n = 1;
    for (int32_t ub : upper) {
        if (ub < -1) Raise(9);
        uint32_t count = uint32_t(int64_t(ub) + 1);
        bounds.push_back({0, count});
        n *= count;
        if (n > kMaxElements) Raise(7);
    }
    total = size_t(n);
    return bounds;
}

} // namespace

Value MakeArray(const std::vector<int32_t>& upper) {
    size_t total = 0;
    auto bounds = boundsOf(upper, total);
    automation::ArrayPtr a = NewArray(total);
    a->bounds = std::move(bounds);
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
    if (target.isArray() && target.array() && IsFixed(target.array())) Raise(10);
    if (preserve && target.isArray() && target.array()) {
        const automation::ArrayPtr& cur = target.array();
        size_t total = 0;
        auto bounds = boundsOf(upper, total);
        if (cur->bounds.size() != bounds.size()) Raise(9);
        // Only the last dimension may change size when preserving.
        bool sameLower = true;
        for (size_t d = 0; d < bounds.size(); ++d) {
            if (d + 1 < bounds.size() && cur->bounds[d].count != bounds[d].count) Raise(9);
            sameLower = sameLower && cur->bounds[d].lower == 0;
        }
        // The last dimension varies slowest, so its elements sit at the end
        // of the storage: the array grows or shrinks where it is.
        if (sameLower && cur.use_count() == 1) {
            ResizeArray(cur, total);
            cur->bounds = std::move(bounds);
            return;
        }
    }
    Value fresh = MakeArray(upper);
    if (preserve && target.isArray() && target.array()) {
        const automation::SafeArray& old = *target.array();
        automation::SafeArray& now = *fresh.array();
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

automation::ArrayPtr CopyArray(const automation::SafeArray& a) {
    automation::ArrayPtr c = NewArray(std::vector<Value>(a.data));
    c->bounds = a.bounds;
    return c;
}

automation::ArrayPtr DeepCopy(const automation::SafeArray& a) {
    // Arrays inside arrays are copied too, level by level with a work list
    // so that nesting of any depth takes no native stack.
    automation::ArrayPtr root = CopyArray(a);
    std::vector<automation::SafeArray*> todo{root.get()};
    while (!todo.empty()) {
        automation::SafeArray* c = todo.back();
        todo.pop_back();
        for (auto& v : c->data) {
            if (!v.isArray() || !v.array()) continue;
            automation::ArrayPtr inner = CopyArray(*v.array());
            todo.push_back(inner.get());
            v = Value(std::move(inner));
        }
    }
    return root;
}

} // namespace wdl::vbs
