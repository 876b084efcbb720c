// Several threads send at once with TLS, as the action thread and script
// checks of the service may: each thread makes and keeps the client contexts
// of its settings, handshakes run side by side, and every message arrives.
#include "mail/smtp_mail.h"
#include "mail_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace wdl::mail;
using namespace wdl::mailtest;

TEST(TlsThreads, ConcurrentSendsEachWithTheirContexts) {
    if (!Aiosmtpd::Available()) GTEST_SKIP() << "needs python3-aiosmtpd and openssl";
    Aiosmtpd server("starttls");
    ASSERT_TRUE(server.started()) << server.log();
    constexpr int kThreads = 4, kEach = 3;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                SmtpMail m;
                m.SetHostName("localhost");
                m.SetHostPort(server.port());
                m.SetTlsMode(kTlsRequired);
                // Half the threads check the certificate, half do not: two
                // kinds of context made under contention.
                m.SetTlsVerify(t % 2 == 0);
                if (t % 2 == 0) m.SetTlsCaFile(CertificateDir() + "/ca.pem");
                m.SetAccountName("monitor");
                m.SetAccountPassword("s3cret");
                m.SetFromAddress("monitor@example.org");
                m.AddTo("ops@example.org", "");
                m.SetSubject("thread " + std::to_string(t) + " message " + std::to_string(i));
                m.Send();
                if (m.LastError() != 0) ++failures;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0) << server.log();
    EXPECT_EQ(server.messages(kThreads * kEach).size(), size_t(kThreads * kEach));
}
