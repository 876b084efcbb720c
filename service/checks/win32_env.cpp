/*
 * Helpers shared by the Win32 checks: a lazily opened SMB session, printf-style formatting,
 * case-insensitive comparison and small readers for server names and byte codes.
 */
#include "service/checks/win32_env.h"

#include "platform/unc_path.h"

#include <cstdarg>
#include <cstdio>
#include <strings.h>

namespace wdl {

smb::Session* Win32Env::Smb() {
    // Opened only when no logon left a session; later calls in the same check reuse it.
    if (!session) session = smb::Session::Open(std::nullopt);
    return session.get();
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    // The first pass only measures the length, and it uses up args, so the copy is needed for the
    // second pass. For example, "%d%%" with 42 measures 3 and fills "42%".
    int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string out(n > 0 ? size_t(n) : 0, '\0');
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

std::string StripBackslashes(const std::string& server) {
    size_t i = 0;
    while (i < server.size() && server[i] == '\\')
        ++i;
    return server.substr(i);
}

bool IsLocalServer(const std::string& server) {
    return server.empty() || unc::IsThisComputer(server);
}

char ByteCode(const std::string& byteCodes, size_t position) {
    return position < byteCodes.size() ? byteCodes[position] : '\0';
}

} // namespace wdl
