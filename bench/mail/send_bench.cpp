// Sends N small messages to HOST:PORT, one SmtpMail object per message.
#include "mail/smtp_mail.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mail_send_bench HOST PORT COUNT\n");
        return 2;
    }
    int count = std::atoi(argv[3]);
    int failures = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        wdl::mail::SmtpMail mail;
        mail.SetHostName(argv[1]);
        mail.SetHostPort(std::atoi(argv[2]));
        mail.SetFromAddress("bench@example.org");
        mail.AddTo("sink@example.org", "Sink");
        mail.SetSubject("Message " + std::to_string(i));
        mail.SetBody("A small message body.\r\n");
        mail.Send();
        if (mail.LastError() != 0 && failures++ == 0)
            std::fprintf(stderr, "first failure: LastError %d\n", mail.LastError());
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d messages in %.2f s (%.0f/s), %d failed\n", count, s, count / s, failures);
    return failures ? 1 : 0;
}
