// Socket failures carry the Winsock error numbers callers and scripts know
// (10061 refused, 10060 timed out, 11001 host not found, ...). POSIX calls
// report errno or a resolver code; this table turns them into those numbers
// and gives the readable text for the ones the components print.
//
// Like the Winsock layer, the last socket error is kept per thread: a failing
// call records it, the caller reads it, and an operation that starts afresh
// clears it.
#pragma once

#include <string>

namespace wdl {

enum WinsockError : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAESOCKTNOSUPPORT = 10044,
    WSAEOPNOTSUPP = 10045,
    WSAEPFNOSUPPORT = 10046,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAENETRESET = 10052,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAESHUTDOWN = 10058,
    WSAETOOMANYREFS = 10059,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAELOOP = 10062,
    WSAENAMETOOLONG = 10063,
    WSAEHOSTDOWN = 10064,
    WSAEHOSTUNREACH = 10065,
    WSASYSCALLFAILURE = 10107,
    WSATYPE_NOT_FOUND = 10109,
    WSAHOST_NOT_FOUND = 11001,
    WSATRY_AGAIN = 11002,
    WSANO_RECOVERY = 11003,
    WSANO_DATA = 11004,
};

// errno -> Winsock number; 0 stays 0. An errno without a socket meaning
// becomes WSASYSCALLFAILURE rather than a number that could be mistaken for
// another Winsock code or for a component's own small error codes.
int WinsockErrorFromErrno(int err);

// getaddrinfo/getnameinfo result (EAI_*) -> Winsock number; 0 stays 0.
// EAI_SYSTEM takes the errno current at the call.
int WinsockErrorFromResolver(int eai);

// gethostbyname-style h_errno (HOST_NOT_FOUND, TRY_AGAIN, ...) -> Winsock.
int WinsockErrorFromHErrno(int herr);

// The readable text of a code, or nullptr when the table has none.
const char* WinsockErrorText(int code);

// The text, or the code in decimal when the table has none.
std::string WinsockErrorTextOrNumber(int code);

// The calling thread's last socket error.
int LastSocketError();
void SetLastSocketError(int code);
// Records errno as the last socket error and returns the Winsock number.
int SetLastSocketErrorFromErrno();

} // namespace wdl
