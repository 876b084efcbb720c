// Result codes of the automation layer, with the numeric values automation
// clients know them by.
#pragma once

#include <cstdint>

namespace wdl::automation {

using HRESULT = int32_t;

// Success codes are non-negative; S_FALSE is a success that differs from S_OK.
inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
// Each of these has the high bit set, so the int32_t conversion makes it negative, which is what
// FAILED tests.
inline constexpr HRESULT E_NOTIMPL = int32_t(0x80004001);
inline constexpr HRESULT E_NOINTERFACE = int32_t(0x80004002);
inline constexpr HRESULT E_POINTER = int32_t(0x80004003);
inline constexpr HRESULT E_FAIL = int32_t(0x80004005);
inline constexpr HRESULT E_UNEXPECTED = int32_t(0x8000FFFF);
inline constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);
inline constexpr HRESULT E_INVALIDARG = int32_t(0x80070057);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = int32_t(0x80020003);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = int32_t(0x80020004);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = int32_t(0x80020005);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = int32_t(0x80020006);
inline constexpr HRESULT DISP_E_EXCEPTION = int32_t(0x80020009);
inline constexpr HRESULT DISP_E_OVERFLOW = int32_t(0x8002000A);
inline constexpr HRESULT DISP_E_BADINDEX = int32_t(0x8002000B);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = int32_t(0x8002000E);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = int32_t(0x8002000F);
// CreateObject returns this when a class is registered without a create function.
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = int32_t(0x80040111);
// CreateObject returns this when no name matches.
inline constexpr HRESULT REGDB_E_CLASSNOTREG = int32_t(0x80040154);

// Any value of zero or more counts as success, so S_FALSE passes too.
inline constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
inline constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

} // namespace wdl::automation
