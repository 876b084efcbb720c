// The few calls of Oracle's client library (libclntsh.so) that the Oracle
// plug-in makes, declared here so that nothing of Oracle's is needed to build:
// the library is loaded at run time where a client is installed. Handles are
// opaque; the constants are the documented values.
#pragma once

#include <cstddef>
#include <cstdint>

namespace wdl::oci {

struct OCIEnv;
struct OCIError;
struct OCISvcCtx;

using sword = int32_t;
using ub4 = uint32_t;
using sb4 = int32_t;
using ub2 = uint16_t;
using OraText = unsigned char;

inline constexpr sword OCI_SUCCESS = 0;
inline constexpr sword OCI_SUCCESS_WITH_INFO = 1;
inline constexpr ub4 OCI_DEFAULT = 0;
inline constexpr ub4 OCI_HTYPE_ENV = 1;
inline constexpr ub4 OCI_HTYPE_ERROR = 2;
// AL32UTF8: texts in and out are UTF-8.
inline constexpr ub2 kAl32Utf8 = 873;

using OCIEnvNlsCreateFn = sword (*)(OCIEnv** envp, ub4 mode, void* ctxp,
                                    void* (*malocfp)(void*, size_t),
                                    void* (*ralocfp)(void*, void*, size_t),
                                    void (*mfreefp)(void*, void*), size_t xtramem_sz,
                                    void** usrmempp, ub2 charset, ub2 ncharset);
using OCIHandleAllocFn = sword (*)(const void* parenth, void** hndlpp, ub4 type,
                                   size_t xtramem_sz, void** usrmempp);
using OCIHandleFreeFn = sword (*)(void* hndlp, ub4 type);
using OCILogonFn = sword (*)(OCIEnv* envhp, OCIError* errhp, OCISvcCtx** svchp,
                             const OraText* username, ub4 uname_len, const OraText* password,
                             ub4 passwd_len, const OraText* dbname, ub4 dbname_len);
using OCILogoffFn = sword (*)(OCISvcCtx* svchp, OCIError* errhp);
using OCIErrorGetFn = sword (*)(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                                OraText* bufp, ub4 bufsiz, ub4 type);

struct OciApi {
    OCIEnvNlsCreateFn EnvNlsCreate = nullptr;
    OCIHandleAllocFn HandleAlloc = nullptr;
    OCIHandleFreeFn HandleFree = nullptr;
    OCILogonFn Logon = nullptr;
    OCILogoffFn Logoff = nullptr;
    OCIErrorGetFn ErrorGet = nullptr;
};

} // namespace wdl::oci
