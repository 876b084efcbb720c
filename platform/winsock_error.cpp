/*
 * Translates POSIX errno, getaddrinfo and h_errno failures into Winsock error codes, gives some of
 * those codes a message text, and keeps a last socket error per thread. The errno table is
 * searched in order, so its first entry for a value decides the result.
 * SetLastSocketErrorFromErrno combines that lookup with the per-thread store.
 */
#include "platform/winsock_error.h"

#include <netdb.h>

#include <cerrno>

namespace wdl {

namespace {

// One errno value and the Winsock code it becomes.
struct ErrnoEntry {
    int err;
    int wsa;
};

// EPIPE is what a send meets after the peer reset or closed the stream; the
// Winsock caller sees that as a reset, not as a shut-down socket.
const ErrnoEntry kErrnoTable[] = {
    {EINTR, WSAEINTR},
    {EBADF, WSAENOTSOCK},
    {ENOTSOCK, WSAENOTSOCK},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETOOMANYREFS, WSAETOOMANYREFS},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, WSAELOOP},
    {ENAMETOOLONG, WSAENAMETOOLONG},
    {EHOSTDOWN, WSAEHOSTDOWN},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};

// A Winsock code and its message text.
struct TextEntry {
    int code;
    const char* text;
};

// Codes not listed here have no text and are reported by number.
const TextEntry kTextTable[] = {
    {WSAEINTR, "A blocking call was cancelled"},
    {WSAEACCES, "The requested address is a broadcast address"},
    {WSAEINVAL, "The socket is not bound to an address"},
    {WSAEMFILE, "The maximum number of sockets has exceeded"},
    {WSAEINPROGRESS, "A blocking call is in progress"},
    {WSAENOTSOCK, "Invalid socket descriptor"},
    {WSAEADDRINUSE, "The specified address is already in use"},
    {WSAEADDRNOTAVAIL, "The specified address is not available\nfrom the local machine"},
    {WSAENETDOWN, "The network subsystem has failed"},
    {WSAENETUNREACH, "Network cannot be reached from this host at this time"},
    {WSAENETRESET, "The connection must be reset"},
    {WSAECONNABORTED, "The virtual circuit was aborted due to timeout or other failure"},
    {WSAECONNRESET, "The virtual circuit was reset by the remote side"},
    {WSAENOBUFS, "No buffer space is available"},
    {WSAEISCONN, "The socket is already connected"},
    {WSAENOTCONN, "The socket is not connected"},
    {WSAESHUTDOWN, "The socket has been shut down"},
    {WSAETIMEDOUT, "Attempt to connect timed out without establishing a connection"},
    {WSAECONNREFUSED, "The connection attempt was refused"},
    {WSAHOST_NOT_FOUND, "Authoritative Answer Host is not found"},
};

// Each thread has its own last error, starting at 0.
thread_local int tLastSocketError = 0;

} // namespace

int WinsockErrorFromErrno(int err) {
    // Zero stays zero, so "no error" never turns into a failure code.
    if (err == 0) return 0;
    if (err == EWOULDBLOCK) return WSAEWOULDBLOCK; // may differ from EAGAIN elsewhere
    for (const ErrnoEntry& e : kErrnoTable)
        if (e.err == err) return e.wsa;
    // Any errno not in the table becomes WSASYSCALLFAILURE. For example, EPERM gives WSAEACCES and
    // ENOMEM gives WSAENOBUFS.
    return WSASYSCALLFAILURE;
}

int WinsockErrorFromResolver(int eai) {
    switch (eai) {
    case 0:
        return 0;
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_FAIL:
        return WSANO_RECOVERY;
#ifdef EAI_NODATA
    // Guarded because not every C library defines these codes; both map to WSANO_DATA.
    case EAI_NODATA:
        return WSANO_DATA;
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
        return WSANO_DATA;
#endif
    case EAI_SERVICE:
        return WSATYPE_NOT_FOUND;
    case EAI_MEMORY:
        return WSAENOBUFS;
    case EAI_FAMILY:
        return WSAEAFNOSUPPORT;
    case EAI_SOCKTYPE:
        return WSAESOCKTNOSUPPORT;
    case EAI_BADFLAGS:
        return WSAEINVAL;
    case EAI_SYSTEM: {
        // EAI_SYSTEM leaves the cause in errno. An errno of 0 would map to 0, so it is reported as
        // WSANO_RECOVERY instead.
        int code = WinsockErrorFromErrno(errno);
        return code ? code : WSANO_RECOVERY;
    }
    default:
        // Unknown resolver codes count as unrecoverable.
        return WSANO_RECOVERY;
    }
}

int WinsockErrorFromHErrno(int herr) {
    switch (herr) {
    case 0:
        return 0;
    case HOST_NOT_FOUND:
        return WSAHOST_NOT_FOUND;
    case TRY_AGAIN:
        return WSATRY_AGAIN;
    case NO_RECOVERY:
        return WSANO_RECOVERY;
    case NO_DATA:
        return WSANO_DATA;
    default:
        // Unknown h_errno values count as unrecoverable too.
        return WSANO_RECOVERY;
    }
}

const char* WinsockErrorText(int code) {
    for (const TextEntry& e : kTextTable)
        if (e.code == code) return e.text;
    // nullptr for codes without text, so callers can fall back to something else.
    return nullptr;
}

std::string WinsockErrorTextOrNumber(int code) {
    const char* text = WinsockErrorText(code);
    // Codes without text come back as their decimal number.
    return text ? std::string(text) : std::to_string(code);
}

int LastSocketError() {
    return tLastSocketError;
}

void SetLastSocketError(int code) {
    tLastSocketError = code;
}

int SetLastSocketErrorFromErrno() {
    // Reads errno directly, so it must run before any other call can change errno. The stored code
    // is also returned.
    tLastSocketError = WinsockErrorFromErrno(errno);
    return tLastSocketError;
}

} // namespace wdl
