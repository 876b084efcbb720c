// Sends N small messages to HOST:PORT, one SmtpMail object per message;
// with TLSMODE, USER and PASSWORD also with TLS and AUTH, and with CAFILE
// the server's certificate checked against it.
#include "mail/smtp_mail.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // Four arguments give host, port and count; seven add TLS mode, user and password; eight also
    // add the CA file that turns on certificate checking.
    if (argc != 4 && argc != 7 && argc != 8) {
        std::fprintf(stderr,
                     "usage: mail_send_bench HOST PORT COUNT [TLSMODE USER PASSWORD [CAFILE]]\n");
        return 2;
    }
    int count = std::atoi(argv[3]);
    int failures = 0;
    auto start = std::chrono::steady_clock::now();
    // A new SmtpMail for every message, so the timing covers building and setting up the object as
    // well as Send.
    for (int i = 0; i < count; ++i) {
        wdl::mail::SmtpMail mail;
        mail.SetHostName(argv[1]);
        mail.SetHostPort(std::atoi(argv[2]));
        if (argc >= 7) {
            mail.SetTlsMode(std::atoi(argv[4]));
            mail.SetAccountName(argv[5]);
            mail.SetAccountPassword(argv[6]);
        }
        if (argc == 8) {
            mail.SetTlsVerify(true);
            mail.SetTlsCaFile(argv[7]);
        }
        mail.SetFromAddress("bench@example.org");
        mail.AddTo("sink@example.org", "Sink");
        mail.SetSubject("Message " + std::to_string(i));
        mail.SetBody("A small message body.\r\n");
        mail.Send();
        // The failure count goes up only when LastError is nonzero, and only the first failure is
        // printed; later ones are just counted.
        if (mail.LastError() != 0 && failures++ == 0)
            std::fprintf(stderr, "first failure: LastError %d (%s)\n", mail.LastError(),
                         mail.LastErrorText().c_str());
    }
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d messages in %.2f s (%.0f/s), %d failed\n", count, s, count / s, failures);
    // Exit status 1 when any message failed.
    return failures ? 1 : 0;
}
