#include "automation/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <strings.h>

namespace wdl::automation {

std::shared_ptr<SafeArray> SafeArray::Vector(std::vector<Variant> items) {
    auto a = std::make_shared<SafeArray>();
    // One dimension with lower bound 0.
    a->bounds.push_back({0, uint32_t(items.size())});
    a->data = std::move(items);
    return a;
}

// Column-major: with bounds {1,3} and {0,2}, index (2,1) gives 1 from the first dimension, then
// stride 3 times 1 from the second, for an offset of 4.
int64_t SafeArray::Offset(const std::vector<int32_t>& index) const {
    if (index.size() != bounds.size()) return -1;
    int64_t offset = 0, stride = 1;
    for (size_t d = 0; d < bounds.size(); ++d) {
        int64_t i = int64_t(index[d]) - bounds[d].lower;
        if (i < 0 || i >= int64_t(bounds[d].count)) return -1;
        offset += i * stride;
        stride *= bounds[d].count;
    }
    return offset;
}

// kind_ is already copied from o and the union member is still unconstructed; scalars copy only
// their bits.
void Variant::constructFrom(const Variant& o) {
    switch (kind_) {
    case kStr:
        new (&s_) std::string(o.s_);
        break;
    case kDisp:
        new (&d_) DispatchPtr(o.d_);
        break;
    case kArr:
        new (&a_) ArrayPtr(o.a_);
        break;
    default:
        bits_ = o.bits_;
    }
}

// The moved-from o keeps its kind, so its destructor still runs destroy on the emptied member.
void Variant::constructFrom(Variant&& o) noexcept {
    switch (kind_) {
    case kStr:
        new (&s_) std::string(std::move(o.s_));
        break;
    case kDisp:
        new (&d_) DispatchPtr(std::move(o.d_));
        break;
    case kArr:
        new (&a_) ArrayPtr(std::move(o.a_));
        break;
    default:
        bits_ = o.bits_;
    }
}

namespace {

// Releasing the last reference to an array or an object releases what it
// holds, and so on down a chain of any length (an object holding the previous
// one in a field, arrays nested a million deep). Done by nesting, that would
// take one native frame per link; instead the inner releases wait in a list
// that the outermost release works off one by one.
struct ReleaseList {
    bool draining = false;
    std::vector<DispatchPtr> objects;
    std::vector<ArrayPtr> arrays;
    ~ReleaseList();
};

// Stays readable after the list itself is gone at thread exit; later
// releases then happen in place.
thread_local bool tListGone = false;

ReleaseList::~ReleaseList() {
    tListGone = true;
}

ReleaseList& releaseList() {
    thread_local ReleaseList list;
    return list;
}

// Ends the lifetime of p on every path; during a drain a last reference is queued instead of
// released, so the top-level call frees it and nested destructors do not. If the push fails, p is
// released in place.
template <class P> void releaseLast(P& p, std::vector<P> ReleaseList::*queue) noexcept {
    // Only the last reference can start a chain; anything else is a count.
    if (p.use_count() != 1 || tListGone) {
        p.~P();
        return;
    }
    ReleaseList& list = releaseList();
    if (list.draining) {
        try {
            (list.*queue).push_back(std::move(p));
        } catch (...) {
        }
        p.~P();
        return;
    }
    list.draining = true;
    // Releasing here can run destructors whose nested destroy calls now queue onto the list.
    p.~P();
    // Each temporary is released at the end of its block, which may queue more entries, so the
    // loop runs until both lists are empty.
    while (!list.arrays.empty() || !list.objects.empty()) {
        if (!list.arrays.empty()) {
            ArrayPtr a = std::move(list.arrays.back());
            list.arrays.pop_back();
        } else {
            DispatchPtr d = std::move(list.objects.back());
            list.objects.pop_back();
        }
    }
    list.draining = false;
}

} // namespace

void Variant::destroy() noexcept {
    switch (kind_) {
    case kStr:
        s_.~basic_string();
        break;
    case kDisp:
        releaseLast(d_, &ReleaseList::objects);
        break;
    case kArr:
        releaseLast(a_, &ReleaseList::arrays);
        break;
    default:
        break;
    }
    // Resetting kind_ makes a second destroy do nothing.
    kind_ = kNone;
    bits_ = 0;
}

bool Variant::isNumeric() const {
    switch (vt_) {
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_UI1:
    // Bool counts as numeric; Date, String and Empty do not.
    case VT_BOOL:
        return true;
    default:
        return false;
    }
}

HRESULT ToString(const Variant& v, std::string& out) {
    char buf[64];
    switch (v.type()) {
    case VT_EMPTY:
        out.clear();
        return S_OK;
    case VT_BSTR:
        out = v.str();
        return S_OK;
    case VT_BOOL:
        out = v.boolean() ? "True" : "False";
        return S_OK;
    case VT_I2:
    case VT_I4:
    case VT_UI1:
        out = std::to_string(v.integer());
        return S_OK;
    case VT_CY:
        // "%.4f" always prints four decimals, so trimming stops at the point: 15000 gives "1.5000"
        // then "1.5", and 20000 gives "2.0000" then "2".
        snprintf(buf, sizeof buf, "%.4f", double(v.integer()) / 10000.0);
        out = buf;
        while (out.back() == '0')
            out.pop_back();
        if (out.back() == '.') out.pop_back();
        return S_OK;
    case VT_R4:
    case VT_R8:
        // Fifteen significant digits print 0.1 as "0.1" rather than a longer expansion.
        snprintf(buf, sizeof buf, "%.15g", v.real());
        out = buf;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToDouble(const Variant& v, double& out) {
    switch (v.type()) {
    case VT_EMPTY:
        out = 0;
        return S_OK;
    case VT_BOOL:
        out = v.boolean() ? -1 : 0;
        return S_OK;
    case VT_I2:
    case VT_I4:
    case VT_UI1:
        out = double(v.integer());
        return S_OK;
    case VT_CY:
        out = double(v.integer()) / 10000.0;
        return S_OK;
    case VT_R4:
    case VT_R8:
    case VT_DATE:
        out = v.real();
        return S_OK;
    case VT_BSTR: {
        // Surrounding spaces and tabs are allowed, so " 3.5 " gives 3.5; "", "3x", or "1e400"
        // (ERANGE) give DISP_E_TYPEMISMATCH.
        const char* s = v.str().c_str();
        while (*s == ' ' || *s == '\t')
            ++s;
        if (!*s) return DISP_E_TYPEMISMATCH;
        char* end = nullptr;
        errno = 0;
        double d = strtod(s, &end);
        while (end && (*end == ' ' || *end == '\t'))
            ++end;
        if (!end || *end || errno == ERANGE) return DISP_E_TYPEMISMATCH;
        out = d;
        return S_OK;
    }
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

HRESULT ToLong(const Variant& v, int32_t& out) {
    double d;
    HRESULT hr = ToDouble(v, d);
    if (FAILED(hr)) return hr;
    // With round-to-even, 2.5 gives 2 and 3.5 gives 4.
    d = std::nearbyint(d); // the current rounding mode: to even
    // Written as a negation so that NaN, which fails both comparisons, is reported as an overflow.
    if (!(d >= std::numeric_limits<int32_t>::min() && d <= std::numeric_limits<int32_t>::max()))
        return DISP_E_OVERFLOW;
    out = int32_t(d);
    return S_OK;
}

HRESULT ToBool(const Variant& v, bool& out) {
    if (v.type() == VT_BOOL) {
        out = v.boolean();
        return S_OK;
    }
    if (v.type() == VT_BSTR) {
        const std::string& s = v.str();
        if (strcasecmp(s.c_str(), "true") == 0) return out = true, S_OK;
        if (strcasecmp(s.c_str(), "false") == 0) return out = false, S_OK;
    }
    double d;
    HRESULT hr = ToDouble(v, d);
    if (FAILED(hr)) return hr;
    // Any nonzero value is true, so 0.5 gives true.
    out = d != 0;
    return S_OK;
}

} // namespace wdl::automation
