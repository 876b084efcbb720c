/* The automation layer for programs in any language: create an object by
 * ProgID or CLSID, resolve member names, invoke with simple values, read
 * results and errors, release. Plain C linkage; every call returns an
 * HRESULT (0 is S_OK, 1 is S_FALSE, negative values are errors). */
#ifndef WDL_AUTOMATION_C_API_H
#define WDL_AUTOMATION_C_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct wdl_object wdl_object;
typedef int32_t wdl_hresult;

/* Value types: the automation type codes. */
enum {
    WDL_VT_EMPTY = 0,
    WDL_VT_NULL = 1,
    WDL_VT_LONG = 3,
    WDL_VT_DOUBLE = 5,
    WDL_VT_STRING = 8,
    WDL_VT_BOOL = 11
};

/* Invoke kinds, combinable as for the dispatch interface. */
enum { WDL_DISPATCH_METHOD = 1, WDL_DISPATCH_PROPERTYGET = 2, WDL_DISPATCH_PROPERTYPUT = 4 };

/* One argument or result. Arguments: set `type` and the matching field.
 * Results: a string result is allocated by the library and freed by
 * wdl_value_clear; other result types (objects, arrays, dates) come back
 * as their text in `str` when they have one. */
typedef struct wdl_value {
    uint16_t type;
    int32_t lval; /* WDL_VT_LONG, WDL_VT_BOOL (0 or 1) */
    double dval;  /* WDL_VT_DOUBLE */
    char* str;    /* WDL_VT_STRING, UTF-8 */
} wdl_value;

wdl_hresult wdl_create_object(const char* progIdOrClsid, wdl_object** out);
void wdl_release(wdl_object* obj);

wdl_hresult wdl_get_id(wdl_object* obj, const char* name, int32_t* dispid);
wdl_hresult wdl_invoke(wdl_object* obj, int32_t dispid, uint16_t flags, const wdl_value* args,
                       size_t argCount, wdl_value* result);
void wdl_value_clear(wdl_value* value);

/* Conveniences by member name. */
wdl_hresult wdl_call(wdl_object* obj, const char* name, const wdl_value* args, size_t argCount,
                     wdl_value* result);
wdl_hresult wdl_put_string(wdl_object* obj, const char* name, const char* value);
wdl_hresult wdl_put_long(wdl_object* obj, const char* name, int32_t value);
wdl_hresult wdl_get_long(wdl_object* obj, const char* name, int32_t* value);
/* `*value` is allocated by the library; free it with wdl_free_string. */
wdl_hresult wdl_get_string(wdl_object* obj, const char* name, char** value);
void wdl_free_string(char* value);

/* The description of the last failed call on this thread ("" when none). */
const char* wdl_error_description(void);

#ifdef __cplusplus
}
#endif

#endif
