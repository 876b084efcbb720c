// The automation Variant: the one value type that crosses the dispatch
// interface between scripts, programs and the components. Its subtypes are
// those automation clients (VBScript first of all) know, with the same type
// codes, so TypeName/VarType and the conversions keep their meaning.
#pragma once

#include "automation/hresult.h"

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
    Variant() = default;
    Variant(bool b) : vt_(VT_BOOL), v_(b) {}
    Variant(int16_t i) : vt_(VT_I2), v_(int64_t(i)) {}
    Variant(int32_t i) : vt_(VT_I4), v_(int64_t(i)) {}
    Variant(float f) : vt_(VT_R4), v_(double(f)) {}
    Variant(double d) : vt_(VT_R8), v_(d) {}
    Variant(std::string s) : vt_(VT_BSTR), v_(std::move(s)) {}
    Variant(const char* s) : vt_(VT_BSTR), v_(std::string(s ? s : "")) {}
    Variant(DispatchPtr d) : vt_(VT_DISPATCH), v_(std::move(d)) {}
    Variant(ArrayPtr a) : vt_(uint16_t(VT_ARRAY | VT_VARIANT)), v_(std::move(a)) {}

    static Variant Null() { return Variant(VT_NULL, std::monostate{}); }
    static Variant Byte(uint8_t b) { return Variant(VT_UI1, int64_t(b)); }
    static Variant Currency(int64_t scaled) { return Variant(VT_CY, scaled); }
    static Variant Date(double oleDate) { return Variant(VT_DATE, oleDate); }
    static Variant Error(int32_t scode) { return Variant(VT_ERROR, int64_t(scode)); }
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

    // Raw access; the caller checks type() first.
    bool boolean() const { return std::get<bool>(v_); }
    int64_t integer() const { return std::get<int64_t>(v_); } // I2, I4, UI1, CY, ERROR
    double real() const { return std::get<double>(v_); }      // R4, R8, DATE
    const std::string& str() const { return std::get<std::string>(v_); }
    std::string& str() { return std::get<std::string>(v_); }
    const DispatchPtr& dispatch() const { return std::get<DispatchPtr>(v_); }
    const ArrayPtr& array() const { return std::get<ArrayPtr>(v_); }

  private:
    using Storage =
        std::variant<std::monostate, bool, int64_t, double, std::string, DispatchPtr, ArrayPtr>;
    Variant(uint16_t vt, Storage v) : vt_(vt), v_(std::move(v)) {}
    uint16_t vt_ = VT_EMPTY;
    Storage v_;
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
