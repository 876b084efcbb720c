/*
 * Checks that errno values, resolver results and h_errno codes map to Winsock error numbers, that
 * these numbers have texts or fall back to decimal, and that the last socket error is kept per
 * thread.
 */
#include "platform/winsock_error.h"

#include <gtest/gtest.h>

#include <netdb.h>

#include <cerrno>
#include <thread>

using namespace wdl;

TEST(WinsockError, MapsErrnoAndResolverFailures) {
    struct Case {
        int from;
        int expected;
    };
    // Zero stays zero; EBADF and ENOTSOCK share one number, as do ECONNRESET and EPIPE.
    const Case errnos[] = {{0, 0},
                           {ECONNREFUSED, 10061},
                           {ETIMEDOUT, 10060},
                           {EADDRINUSE, 10048},
                           {EBADF, 10038},
                           {ENOTSOCK, 10038},
                           {ECONNRESET, 10054},
                           {EPIPE, 10054},
                           {ENETUNREACH, 10051},
                           {EHOSTUNREACH, 10065},
                           {EACCES, 10013},
                           {EINTR, 10004},
                           {EIO, 10107}}; // no socket meaning
    for (const Case& c : errnos)
        EXPECT_EQ(WinsockErrorFromErrno(c.from), c.expected) << c.from;

    // Resolver results map separately from errno: EAI_NONAME and HOST_NOT_FOUND both give 11001,
    // and EAI_AGAIN and TRY_AGAIN both give 11002.
    const Case resolver[] = {
        {0, 0}, {EAI_NONAME, 11001}, {EAI_AGAIN, 11002}, {EAI_FAIL, 11003}, {EAI_SERVICE, 10109}};
    for (const Case& c : resolver)
        EXPECT_EQ(WinsockErrorFromResolver(c.from), c.expected) << c.from;
    EXPECT_EQ(WinsockErrorFromHErrno(HOST_NOT_FOUND), 11001);
    EXPECT_EQ(WinsockErrorFromHErrno(TRY_AGAIN), 11002);
}

TEST(WinsockError, TextsAndDecimalFallback) {
    EXPECT_STREQ(WinsockErrorText(10061), "The connection attempt was refused");
    EXPECT_STREQ(WinsockErrorText(11001), "Authoritative Answer Host is not found");
    EXPECT_STREQ(WinsockErrorText(10049),
                 "The specified address is not available\nfrom the local machine");
    // A number with no text gives a null pointer, and TextOrNumber then prints the number in
    // decimal.
    EXPECT_EQ(WinsockErrorText(10035), nullptr);
    EXPECT_EQ(WinsockErrorTextOrNumber(10035), "10035");
    EXPECT_EQ(WinsockErrorTextOrNumber(10060),
              "Attempt to connect timed out without establishing a connection");
}

// A new thread starts at 0 whatever this one set, and setting 0 clears the value again.
TEST(WinsockError, LastErrorIsPerThread) {
    errno = ECONNREFUSED;
    EXPECT_EQ(SetLastSocketErrorFromErrno(), 10061);
    int other = -1;
    std::thread([&] { other = LastSocketError(); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(LastSocketError(), 10061);
    SetLastSocketError(0);
    EXPECT_EQ(LastSocketError(), 0);
}
