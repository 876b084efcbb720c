// The automation Variant: the one value type that crosses the dispatch
// interface between scripts, programs and the components. Its subtypes are
// those automation clients (VBScript first of all) know, with the same type
// codes, so TypeName/VarType and the conversions keep their meaning.
#pragma once

#include "automation/hresult.h"

#include <bit>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace wdl::automation {

enum VarType : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,   // Integer
    VT_I4 = 3,   // Long
    VT_R4 = 4,   // Single
    VT_R8 = 5,   // Double
    VT_CY = 6,   // Currency: 64-bit integer scaled by 10000
    VT_DATE = 7, // days since 1899-12-30, fraction = time of day
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11, // True is -1
    VT_VARIANT = 12,
    VT_UI1 = 17, // Byte
    VT_ARRAY = 0x2000,
};

class IDispatch;
using DispatchPtr = std::shared_ptr<IDispatch>;
class Variant;

// A multi-dimensional array of Variants in column-major order (the first
// index varies fastest), each dimension with its own lower bound.
struct SafeArray {
    struct Bound {
        int32_t lower = 0;
        uint32_t count = 0;
    };
    std::vector<Bound> bounds;
    std::vector<Variant> data;

    static std::shared_ptr<SafeArray> Vector(std::vector<Variant> items);
    // Flat position of an index tuple, or -1 when out of range.
    int64_t Offset(const std::vector<int32_t>& index) const;
};
using ArrayPtr = std::shared_ptr<SafeArray>;

class Variant {
  public:
    Variant() noexcept {}
    Variant(bool b) : vt_(VT_BOOL), kind_(kBool) { bits_ = b ? 1 : 0; }
    Variant(int16_t i) : vt_(VT_I2), kind_(kInt) { bits_ = uint64_t(int64_t(i)); }
    Variant(int32_t i) : vt_(VT_I4), kind_(kInt) { bits_ = uint64_t(int64_t(i)); }
    Variant(float f) : vt_(VT_R4), kind_(kReal) { bits_ = std::bit_cast<uint64_t>(double(f)); }
    Variant(double d) : vt_(VT_R8), kind_(kReal) { bits_ = std::bit_cast<uint64_t>(d); }
    Variant(std::string s) : vt_(VT_BSTR), kind_(kStr) { new (&s_) std::string(std::move(s)); }
    Variant(const char* s) : vt_(VT_BSTR), kind_(kStr) { new (&s_) std::string(s ? s : ""); }
    Variant(DispatchPtr d) : vt_(VT_DISPATCH), kind_(kDisp) { new (&d_) DispatchPtr(std::move(d)); }
    Variant(ArrayPtr a) : vt_(uint16_t(VT_ARRAY | VT_VARIANT)), kind_(kArr) {
        new (&a_) ArrayPtr(std::move(a));
    }

    // Scalars are copied as plain bits; only strings, objects and arrays
    // take the out-of-line paths. Interpreters copy values all the time.
    Variant(const Variant& o) : vt_(o.vt_), kind_(o.kind_), note_(o.note_) {
        if (kind_ < kStr)
            bits_ = o.bits_;
        else
            constructFrom(o);
    }
    Variant(Variant&& o) noexcept : vt_(o.vt_), kind_(o.kind_), note_(o.note_) {
        o.note_ = 0;
        if (kind_ < kStr)
            bits_ = o.bits_;
        else
            constructFrom(std::move(o));
    }
    Variant& operator=(const Variant& o) {
        if (kind_ < kStr && o.kind_ < kStr) {
            vt_ = o.vt_;
            kind_ = o.kind_;
            bits_ = o.bits_;
        } else if (this != &o) {
            Variant tmp(o);
            replaceWith(std::move(tmp));
        }
        return *this;
    }
    Variant& operator=(Variant&& o) noexcept {
        if (kind_ < kStr && o.kind_ < kStr) {
            vt_ = o.vt_;
            kind_ = o.kind_;
            bits_ = o.bits_;
        } else if (this != &o) {
            Variant tmp(std::move(o)); // o may live inside what this holds
            replaceWith(std::move(tmp));
        }
        return *this;
    }
    ~Variant() {
        if (kind_ >= kStr) destroy();
    }

    static Variant Null() { return Variant(VT_NULL, kNone, 0); }
    static Variant Byte(uint8_t b) { return Variant(VT_UI1, kInt, b); }
    static Variant Currency(int64_t scaled) { return Variant(VT_CY, kInt, uint64_t(scaled)); }
    static Variant Date(double oleDate) {
        return Variant(VT_DATE, kReal, std::bit_cast<uint64_t>(oleDate));
    }
    static Variant Error(int32_t scode) { return Variant(VT_ERROR, kInt, uint64_t(int64_t(scode))); }
    // The "missing optional argument" marker automation clients pass.
    static Variant Missing() { return Error(DISP_E_PARAMNOTFOUND); }

    uint16_t type() const { return vt_; }
    bool isEmpty() const { return vt_ == VT_EMPTY; }
    bool isNull() const { return vt_ == VT_NULL; }
    bool isMissing() const { return vt_ == VT_ERROR && integer() == DISP_E_PARAMNOTFOUND; }
    bool isArray() const { return (vt_ & VT_ARRAY) != 0; }
    bool isObject() const { return vt_ == VT_DISPATCH; }
    bool isString() const { return vt_ == VT_BSTR; }
    bool isNumeric() const;

    // Raw access; the caller checks type() first. A wrong guess throws
    // std::bad_variant_access.
    bool boolean() const {
        check(kBool);
        return bits_ != 0;
    }
    int64_t integer() const { // I2, I4, UI1, CY, ERROR
        check(kInt);
        return int64_t(bits_);
    }
    double real() const { // R4, R8, DATE
        check(kReal);
        return std::bit_cast<double>(bits_);
    }
    const std::string& str() const {
        check(kStr);
        return s_;
    }
    // Writable text: whatever was noted about it (textNote) is forgotten.
    std::string& str() {
        check(kStr);
        note_ = 0;
        return s_;
    }
    // A fact a text engine worked out about the string and keeps with it
    // (0: nothing yet). It travels with copies and is forgotten as soon as
    // the text can change, so it is never stale.
    uint32_t textNote() const { return kind_ == kStr ? note_ : 0; }
    void setTextNote(uint32_t note) const {
        if (kind_ == kStr) note_ = note;
    }
    const DispatchPtr& dispatch() const {
        check(kDisp);
        return d_;
    }
    const ArrayPtr& array() const {
        check(kArr);
        return a_;
    }

  private:
    enum Kind : uint8_t { kNone, kBool, kInt, kReal, kStr, kDisp, kArr };
    Variant(uint16_t vt, Kind k, uint64_t bits) : vt_(vt), kind_(k) { bits_ = bits; }
    void check(Kind k) const {
        if (kind_ != k) throw std::bad_variant_access();
    }
    void constructFrom(const Variant& o);
    void constructFrom(Variant&& o) noexcept;
    void destroy() noexcept;
    void replaceWith(Variant&& o) noexcept {
        // The old value goes only once the new one is in place: releasing
        // it can run code (a script class's Class_Terminate) that reads
        // this very variable.
        Variant old(std::move(*this));
        if (kind_ >= kStr) destroy();
        vt_ = o.vt_;
        kind_ = o.kind_;
        note_ = o.note_;
        o.note_ = 0;
        if (kind_ < kStr)
            bits_ = o.bits_;
        else
            constructFrom(std::move(o));
    }

    uint16_t vt_ = VT_EMPTY;
    Kind kind_ = kNone;
    mutable uint32_t note_ = 0; // fits beside the type: no growth
    union {
        uint64_t bits_ = 0;
        std::string s_;
        DispatchPtr d_;
        ArrayPtr a_;
    };
};

// Plain conversions for components reading their arguments: locale-free,
// "C" number formats, Empty as 0 or "", Null refused. They return
// DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW rather than guess. Scripting
// engines with richer rules keep their own.
HRESULT ToString(const Variant& v, std::string& out);
HRESULT ToLong(const Variant& v, int32_t& out);
HRESULT ToDouble(const Variant& v, double& out);
HRESULT ToBool(const Variant& v, bool& out);

} // namespace wdl::automation
