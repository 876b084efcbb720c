/*
 * Reads key=value lines into SMTP settings and a list of recipients, then sends each recipient a
 * separate test message through one mail session, reporting per recipient and going on after a
 * failure. Lines without '=' and unknown keys are ignored, and a key given twice keeps its last
 * value, except To, which adds one more recipient each time.
 */
#include "tools/wdltry/try_mail.h"

#include "config/globals.h"
#include "platform/unc_path.h"
#include "service/actions/mail_session.h"

#include <cstdlib>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace wdl::tryout {

int TryMail(std::istream& in, std::ostream& out) {
    int port = 0;
    SmtpSettings s;
    std::vector<std::string> to;
    std::string line;
    while (std::getline(in, line)) {
        // A trailing carriage return is dropped, so input with CRLF line ends gives the same keys
        // and values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "Server")
            s.Server = value;
        else if (key == "Login")
            s.Login = value;
        else if (key == "Password")
            s.Password = value;
        else if (key == "LogonRequired")
            s.LogonRequired = std::atoi(value.c_str());
        else if (key == "TlsMode")
            s.TlsMode = std::atoi(value.c_str());
        else if (key == "TlsVerify")
            s.TlsVerify = std::atoi(value.c_str());
        else if (key == "SenderEmail")
            s.SenderEmail = value;
        else if (key == "SenderDisplayName")
            s.SenderDisplayName = value;
        else if (key == "To" && !value.empty())
            to.push_back(value);
        else if (key == "SmtpPort")
            port = std::atoi(value.c_str());
    }
    if (to.empty()) return 2;
    std::unique_ptr<MailSession> m = MakeSmtpMailSession();
    if (!m) {
        out << "The mail component could not be created\n";
        return 1;
    }
    int status = 0;
    for (const std::string& r : to) {
        // Clear comes first on each pass, and every setting is applied again after it for this
        // recipient's message.
        m->Clear();
        m->SetHostName(s.Server);
        // A port of 0 or less leaves the session's own port in place.
        if (port > 0) m->SetHostPort(port);
        ApplyTransportSecurity(*m, s);
        m->SetFromAddress(s.SenderEmail);
        m->SetFromName(s.SenderDisplayName);
        // Login and password are handed to the session only when LogonRequired is nonzero.
        if (s.LogonRequired != 0) {
            m->SetAccountName(s.Login);
            m->SetAccountPassword(s.Password);
        }
        m->SetBodyType(0);
        m->SetSubject("Orvanta Wardline test message");
        m->SetBody("This is a test message from Orvanta Wardline.");
        m->AddTo(r, r);
        m->Send();
        if (m->LastError() == 0) {
            out << r << ": sent\n";
        } else {
            out << r << ": " << m->LastErrorText() << "\n";
            // One failed recipient makes the exit status 1, while the loop still tries the rest.
            status = 1;
        }
    }
    out << "(run on " << unc::HostName() << ")\n";
    return status;
}

} // namespace wdl::tryout
