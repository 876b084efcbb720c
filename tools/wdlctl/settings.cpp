// `settings get` and `settings set`: the global sections of the tree file,
// read and written through their own records in config/globals.h so that
// defaults, widths and the protected SMTP password are handled as the
// console handles them.
#include "tools/wdlctl/ctl.h"

#include "config/config_node.h"
#include "config/globals.h"
#include "config/text_clean.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

// GCC follows the text member of a record that has none (GuiLog) into a
// branch that never runs for it and warns about the bounds of that record.
#pragma GCC diagnostic ignored "-Warray-bounds"

namespace wdl::ctl {

namespace {

// One key of a global section, bound to its record.
template <class S> struct Field {
    // A text field sets text and width, a number field sets number and its lo..hi bounds, and the
    // other member stays null. secret is set only after creation.
    const char* name;
    std::string S::*text = nullptr;
    int32_t S::*number = nullptr;
    size_t width = kTextWidth;
    long lo = 0, hi = 1;
    bool secret = false;
};

// lo and hi keep their 0..1 defaults but are not used, because number is null.
template <class S> Field<S> Text(const char* name, std::string S::*m, size_t width = kTextWidth) {
    return {name, m, nullptr, width};
}
// The width is 0 because numbers are never cut.
template <class S> Field<S> Number(const char* name, int32_t S::*m, long lo = 0, long hi = 1) {
    return {name, nullptr, m, 0, lo, hi};
}

// A section as wdlctl sees it: its keys as text, and a write of new values.
struct Section {
    // get returns every key of the section as text. set applies KEY=VALUE pairs plus an optional
    // password pointer.
    const char* name;
    std::function<Json(ConfigStore&)> get;
    std::function<void(ConfigStore&, const std::vector<std::pair<std::string, std::string>>&,
                       const std::string* password)>
        set;
};

// Same rules as the item keys: an empty text fails, and the whole text must be a base-10 long.
bool ParseInteger(const std::string& text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = text.empty() ? 0 : std::strtol(text.c_str(), &end, 10);
    return !text.empty() && errno == 0 && *end == '\0';
}

template <class S>
Section Bind(const char* name, std::vector<Field<S>> fields, uint32_t (*read)(ConfigStore&, S&),
             int (*write)(const ConfigStore&, const S&)) {
    // Both lambdas copy fields and the function pointers, so the Section stays usable after the
    // vector passed in is gone.
    Section sec{name, nullptr, nullptr};
    sec.get = [fields, read](ConfigStore& store) {
        S rec;
        read(store, rec);
        Json j = Json::object();
        for (const Field<S>& f : fields) {
            if (f.number)
                j[f.name] = std::to_string(rec.*f.number);
            else if (f.text) {
                const std::string& value = rec.*f.text;
                j[f.name] = f.secret && !value.empty() ? std::string("********") : value;
            }
        }
        return j;
    };
    // The current record is read first, so keys that are not named keep their values. Every pair
    // is checked and applied, then there is one write at the end. A pair that fails throws before
    // that write, so nothing is stored.
    sec.set = [fields, read, write, name](ConfigStore& store, const auto& pairs,
                                          const std::string* password) {
        S rec;
        read(store, rec);
        for (const auto& [key, value] : pairs) {
            const Field<S>* f = nullptr;
            for (const Field<S>& c : fields)
                if (strcasecmp(c.name, key.c_str()) == 0) f = &c;
            if (!f) Fail("key '" + key + "'", std::string("not a key of section ") + name);
            if (f->secret)
                Fail(std::string("key ") + f->name,
                     "give the password on standard input with --password-stdin");
            if (value.find_first_of("\r\n") != std::string::npos)
                Fail(std::string("key ") + f->name, "the value must be one line");
            if (f->number) {
                long v = 0;
                // The message follows the field's own bounds: TlsMode=5 gives "between 0 and 3".
                if (!ParseInteger(value, v) || v < f->lo || v > f->hi)
                    Fail(std::string("key ") + f->name, "Please enter an integer between " +
                                                            std::to_string(f->lo) + " and " +
                                                            std::to_string(f->hi) + ".");
                rec.*f->number = int32_t(v);
            } else if (f->text) {
                // Text is cut to the field's width, so a long value is stored shortened rather
                // than refused.
                rec.*f->text = CutToWidth(value, f->width);
            }
        }
        // The password is applied after the pairs. A section with no secret field refuses it.
        if (password) {
            const Field<S>* secret = nullptr;
            for (const Field<S>& c : fields)
                if (c.secret) secret = &c;
            if (!secret) Fail(std::string("section ") + name, "has no password");
            rec.*secret->text = CutToWidth(*password, secret->width);
        }
        // A write that returns 0 counts as a failure.
        if (!write(store, rec)) Fail("write", store.treeFile + ": cannot be written");
    };
    return sec;
}

const std::vector<Section>& Sections() {
    // The table is built once, on the first call, and shared by every later call.
    static const std::vector<Section> sections = [] {
        std::vector<Section> v;
        using T = MessageTemplate;
        Field<SmtpSettings> password = Text("Password", &SmtpSettings::Password);
        // Marking the field as secret masks it in get and refuses it as a KEY=VALUE pair in set.
        password.secret = true;
        v.push_back(Bind<SmtpSettings>(
            "SMTP",
            {Text("Server", &SmtpSettings::Server), Text("Login", &SmtpSettings::Login), password,
             Number("SpaAuthentication", &SmtpSettings::SpaAuthentication),
             Number("LogonRequired", &SmtpSettings::LogonRequired),
             Text("SenderEmail", &SmtpSettings::SenderEmail),
             Text("SenderDisplayName", &SmtpSettings::SenderDisplayName),
             Text("DefaultRecipients", &SmtpSettings::DefaultRecipients, kRecipientsWidth),
             Number("TlsMode", &SmtpSettings::TlsMode, 0, 3),
             Number("TlsVerify", &SmtpSettings::TlsVerify)},
            ReadSmtp, WriteSmtp));
        // The Email and Sms templates share these fields and differ only in the TemplateKind their
        // read and write lambdas pass.
        const std::vector<Field<T>> templateFields = {Text("Subject", &T::Subject),
                                                      Number("HtmlFormat", &T::HtmlFormat),
                                                      Text("Message", &T::Message, kTemplateWidth)};
        v.push_back(Bind<T>(
            "EmailTemplate", templateFields,
            [](ConfigStore& s, T& t) { return ReadTemplate(s, TemplateKind::Email, t); },
            [](const ConfigStore& s, const T& t) {
                return WriteTemplate(s, TemplateKind::Email, t);
            }));
        v.push_back(Bind<T>(
            "SmsTemplate", templateFields,
            [](ConfigStore& s, T& t) { return ReadTemplate(s, TemplateKind::Sms, t); },
            [](const ConfigStore& s, const T& t) {
                return WriteTemplate(s, TemplateKind::Sms, t);
            }));
        v.push_back(Bind<NetSendTemplate>(
            "NetSendTemplate", {Text("Message", &NetSendTemplate::Message, kTemplateWidth)},
            ReadNetSendTemplate, WriteNetSendTemplate));
        v.push_back(Bind<NetSendSettings>(
            "NetSend",
            {Text("DefaultRecipients", &NetSendSettings::DefaultRecipients, kRecipientsWidth)},
            ReadNetSend, WriteNetSend));
        v.push_back(Bind<SmsSettings>(
            "Sms",
            {Text("SenderEmail", &SmsSettings::SenderEmail),
             Text("SenderDisplayName", &SmsSettings::SenderDisplayName),
             Text("DefaultRecipients", &SmsSettings::DefaultRecipients, kRecipientsWidth)},
            ReadSms, WriteSms));
        v.push_back(Bind<GuiLogSettings>(
            "GuiLog", {Number("MaxEntries", &GuiLogSettings::MaxEntries, 1, 9999)}, ReadGuiLog,
            WriteGuiLog));
        v.push_back(Bind<FileLogSettings>(
            "FileLog",
            {Number("Enabled", &FileLogSettings::Enabled), Text("Path", &FileLogSettings::Path),
             Number("MaxSizeKB", &FileLogSettings::MaxSizeKB, 1, 1048576),
             Number("BackupIfNeeded", &FileLogSettings::BackupIfNeeded)},
            ReadFileLog, WriteFileLog));
        v.push_back(Bind<PagerSettings>("Pager",
                                        {Number("Port", &PagerSettings::Port, 1, 255),
                                         Number("BaudRate", &PagerSettings::BaudRate, 110, 921600),
                                         Text("DialPrefix", &PagerSettings::DialPrefix),
                                         Text("DialString", &PagerSettings::DialString),
                                         Number("SwFlowControl", &PagerSettings::SwFlowControl),
                                         Number("HwFlowControl", &PagerSettings::HwFlowControl),
                                         Number("Pulse", &PagerSettings::Pulse)},
                                        ReadPager, WritePager));
        return v;
    }();
    return sections;
}

// Section names match without regard to case. An unknown name fails with a list of every section
// name.
const Section& SectionNamed(const std::string& name) {
    for (const Section& s : Sections())
        if (strcasecmp(s.name, name.c_str()) == 0) return s;
    std::string names;
    for (const Section& s : Sections())
        names += std::string(names.empty() ? "" : ", ") + s.name;
    Fail("section '" + name + "'", "unknown section (one of " + names + ")");
}

} // namespace

int CmdSettings(const Options& o) {
    if (o.args.size() < 3)
        BadUsage("settings get SECTION [KEY] | settings set SECTION KEY=VALUE...");
    const std::string& verb = o.args[1];
    // The section is found before any Session is opened, so an unknown section fails without
    // touching the root.
    const Section& section = SectionNamed(o.args[2]);
    if (verb == "get") {
        if (o.args.size() > 4) BadUsage("settings get SECTION [KEY]");
        Session s(o, false);
        Json keys = section.get(s.store());
        if (o.args.size() == 4) {
            std::string found;
            for (const auto& [key, value] : keys.items())
                if (strcasecmp(key.c_str(), o.args[3].c_str()) == 0) found = key;
            if (found.empty())
                Fail("key '" + o.args[3] + "'",
                     std::string("not a key of section ") + section.name);
            keys = Json{{found, keys[found]}};
        }
        if (o.json)
            PrintJson(Json{{"section", section.name}, {"keys", keys}});
        else
            for (const auto& [key, value] : keys.items())
                std::printf("%s=%s\n", key.c_str(), value.get<std::string>().c_str());
        return ExitDone;
    }
    if (verb != "set") BadUsage("settings get|set SECTION ...");
    // A set with no pairs is allowed only when a password is given on standard input.
    if (o.args.size() < 4 && !o.passwordStdin) BadUsage("settings set SECTION KEY=VALUE...");
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 3; i < o.args.size(); ++i)
        pairs.push_back(SplitAssignment(o.args[i]));
    std::string password;
    // Pairs are split and the password is read before the writing Session takes its lock, so bad
    // usage fails without locking and the lock is not held while waiting on standard input.
    if (o.passwordStdin) password = ReadPasswordLine();
    Session s(o, true);
    // A null pointer tells set that no password was given, which is different from an empty
    // password.
    section.set(s.store(), pairs, o.passwordStdin ? &password : nullptr);
    return ExitDone;
}

} // namespace wdl::ctl
