// A real telnet server on loopback: its greeting and login prompt read
// through the Telnet filter arrive as plain text.
#include "socket/socket_object.h"
#include "tests/support/harness.h"

#include <gtest/gtest.h>

#include <chrono>

#include <unistd.h>

using namespace wdl::test;

TEST(TelnetServer, LoginBannerArrivesWithoutNegotiationBytes) {
    std::string telnetd = findProgram("telnetd");
    if (telnetd.empty()) telnetd = "/usr/sbin/telnetd";
    std::string socat = findProgram("socat");
    ASSERT_FALSE(socat.empty()) << "socat is in scripts/deps/socket.txt";
    ASSERT_EQ(access(telnetd.c_str(), X_OK), 0)
        << "inetutils-telnetd is in scripts/deps/socket.txt";

    // telnetd expects the connected socket as its standard input: socat
    // accepts on loopback and hands the socket over by exec.
    int port = freePort();
    ChildProcess server;
    ASSERT_TRUE(server.start(
        {socat, "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr,fork",
         "EXEC:" + telnetd + " -h,nofork"}));
    ASSERT_TRUE(waitForPort(port));

    wdl::tethra::Socket s;
    s.Connect("127.0.0.1", port);
    ASSERT_EQ(s.LastError(), 0);
    std::string text;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (text.find("login:") == std::string::npos && std::chrono::steady_clock::now() < end) {
        text += s.ReceiveString();
        ASSERT_EQ(s.LastError(), 0);
    }
    EXPECT_NE(text.find("login:"), std::string::npos) << text;
    for (unsigned char c : text) {
        EXPECT_TRUE(c >= 32 || c == '\r' || c == '\n' || c == '\t')
            << "control byte " << int(c) << " in " << text;
        EXPECT_NE(c, 255) << text;
    }
    s.SendString("", 1);
    s.Disconnect();
    EXPECT_EQ(s.ConnectionState(), 1);
}
