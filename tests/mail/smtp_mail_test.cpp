// The SmtpMail object as automation clients see it: creation by name,
// defaults, validation, Body, attachments, Clear and the pickup queue.
#include "automation/class_registry.h"
#include "mail/smtp_mail.h"
#include "tests/support/harness.h"
#include "tests/support/mock_clock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

using namespace wdl::automation;
using wdl::mail::SmtpMail;

namespace {

// Reads a property and records a test failure naming it when the call does not return S_OK; the
// Variant is returned even then, so later checks still run on whatever it holds.
Variant get(IDispatch& o, const char* name) {
    std::vector<Variant> args;
    Variant r;
    EXPECT_EQ(InvokeByName(o, name, DISPATCH_PROPERTYGET, args, &r), S_OK) << name;
    return r;
}

// Sets a property from one argument and hands back the HRESULT unchecked, so tests can expect
// refusals such as E_INVALIDARG or S_FALSE.
HRESULT put(IDispatch& o, const char* name, Variant v) {
    std::vector<Variant> args{std::move(v)};
    return InvokeByName(o, name, DISPATCH_PROPERTYPUT, args, nullptr);
}

// Calls a method with the given arguments; the method's return value goes into a local Variant and
// is dropped, so only the HRESULT comes back.
HRESULT call(IDispatch& o, const char* name, std::vector<Variant> args = {}) {
    Variant r;
    return InvokeByName(o, name, DISPATCH_METHOD, args, &r);
}

} // namespace

TEST(SmtpMailObject, CreatedByEveryNameWithDefaultsAndDispatchIds) {
    // The same defaults must hold whichever of the three names creates the object: the plain name,
    // the lower-case versioned one or the class id in braces.
    for (const char* name :
         {"Orvanta.SmtpMail", "orvanta.smtpmail.1", "{5D6D4BCF-3423-4A7F-84B2-9B71DD672885}"}) {
        DispatchPtr obj;
        ASSERT_EQ(CreateObject(name, obj), S_OK) << name;
        EXPECT_EQ(get(*obj, "HostName").str(), "");
        EXPECT_EQ(get(*obj, "HostPort").integer(), 25);
        EXPECT_EQ(get(*obj, "Priority").integer(), 3);
        EXPECT_EQ(get(*obj, "LastError").integer(), 0);
        EXPECT_EQ(get(*obj, "Version").str(), "2.1");
        EXPECT_EQ(get(*obj, "Build").str(), "1000");
        // An empty Body reads back as a single blank, not as an empty string.
        EXPECT_EQ(get(*obj, "Body").str(), " ");
    }
    DispatchPtr obj;
    ASSERT_EQ(CreateObject("Orvanta.SmtpMail", obj), S_OK);
    // GetIDsOfNames must give each name exactly this id; the list has no name for 0xd, 0x14 or
    // 0x18.
    const std::pair<const char*, DISPID> ids[] = {
        {"HostName", 1},         {"HostPort", 2},          {"FromAddress", 3}, {"ReplyAddress", 4},
        {"Organization", 5},     {"Subject", 6},           {"BodyType", 7},    {"Body", 8},
        {"AccountName", 9},      {"AccountPassword", 0xa}, {"LastError", 0xb}, {"Version", 0xc},
        {"AddTo", 0xe},          {"AddCc", 0xf},           {"AddBcc", 0x10},   {"Send", 0x11},
        {"Queue", 0x12},         {"Clear", 0x13},          {"Priority", 0x15}, {"FromName", 0x16},
        {"AddAttachment", 0x17}, {"Build", 0x19},          {"TlsMode", 0x1a},  {"TlsVerify", 0x1b},
        {"TlsCaFile", 0x1c}};
    for (const auto& [name, id] : ids) {
        DISPID got = -99;
        EXPECT_EQ(obj->GetIDsOfNames(name, got), S_OK);
        EXPECT_EQ(got, id) << name;
    }
    // LastError is read-only: putting a value must fail with a negative HRESULT.
    EXPECT_LT(put(*obj, "LastError", Variant(int32_t(5))), 0);
}

// The TLS members: defaults that keep the existing dialogues, values
// outside the modes refused, and Clear bringing the defaults back.
TEST(SmtpMailObject, TlsMembers) {
    DispatchPtr obj;
    ASSERT_EQ(CreateObject("Orvanta.SmtpMail", obj), S_OK);
    EXPECT_EQ(get(*obj, "TlsMode").integer(), 1);
    EXPECT_EQ(get(*obj, "TlsVerify").boolean(), false);
    EXPECT_EQ(get(*obj, "TlsCaFile").str(), "");
    // 3 is taken, 4 and -1 are refused with E_INVALIDARG, and a refused put leaves the earlier 3
    // in place.
    EXPECT_EQ(put(*obj, "TlsMode", Variant(int32_t(3))), S_OK);
    EXPECT_EQ(put(*obj, "TlsMode", Variant(int32_t(4))), E_INVALIDARG);
    EXPECT_EQ(put(*obj, "TlsMode", Variant(int32_t(-1))), E_INVALIDARG);
    EXPECT_EQ(get(*obj, "TlsMode").integer(), 3);
    EXPECT_EQ(put(*obj, "TlsVerify", Variant(true)), S_OK);
    EXPECT_EQ(put(*obj, "TlsCaFile", Variant("/etc/ssl/extra.pem")), S_OK);
    EXPECT_EQ(get(*obj, "TlsVerify").boolean(), true);
    EXPECT_EQ(get(*obj, "TlsCaFile").str(), "/etc/ssl/extra.pem");
    // Clear brings back TlsMode 1 and TlsVerify false; TlsCaFile is not checked after it.
    call(*obj, "Clear");
    EXPECT_EQ(get(*obj, "TlsMode").integer(), 1);
    EXPECT_EQ(get(*obj, "TlsVerify").boolean(), false);

    // The same members through the C++ interface: SetTlsMode reports acceptance as a bool, a
    // refused 9 leaves 0, and SetTlsVerify lands in the connection settings.
    SmtpMail m;
    EXPECT_TRUE(m.SetTlsMode(0));
    EXPECT_FALSE(m.SetTlsMode(9));
    EXPECT_EQ(m.TlsMode(), 0);
    m.SetTlsVerify(true);
    EXPECT_TRUE(m.connection().tlsVerify);
    EXPECT_EQ(m.LastErrorText(), "no error");
}

TEST(SmtpMailObject, BodyIsSetOnceAndFollowsBodyType) {
    SmtpMail m;
    EXPECT_EQ(put(m, "Body", Variant("first")), S_OK);
    // A Body already set is kept: a second put returns S_FALSE instead of replacing "first".
    EXPECT_EQ(put(m, "Body", Variant("second")), S_FALSE);
    EXPECT_EQ(m.Body(), "first");
    EXPECT_EQ(put(m, "Body", Variant::Null()), S_OK); // null strings are ignored
    // BodyType 1 makes the first body part text/html inside a multipart/related message; 2
    // switches the multipart choice to automatic.
    put(m, "BodyType", Variant(int32_t(1)));
    EXPECT_EQ(m.message().bodies[0].contentType, "text/html");
    EXPECT_EQ(m.message().multipartSubtype, wdl::mail::kMultipartRelated);
    put(m, "BodyType", Variant(int32_t(2)));
    EXPECT_EQ(m.message().multipartSubtype, wdl::mail::kMultipartAuto);
    // After Clear the body can be set again; an empty string reads back as the single-blank
    // default, and the part type is text/plain again.
    call(m, "Clear");
    EXPECT_EQ(put(m, "Body", Variant("")), S_OK);
    EXPECT_EQ(m.Body(), " ");
    EXPECT_EQ(m.message().bodies[0].contentType, "text/plain");
}

TEST(SmtpMailObject, AttachmentIdsCountFromOneAgainAfterClear) {
    SmtpMail m;
    // Content ids are the attachment count padded to seven digits, starting at 1; the same path
    // added three times still gives three entries.
    for (int i = 0; i < 3; ++i)
        call(m, "AddAttachment", {Variant("/tmp/x")});
    EXPECT_EQ(m.message().attachments[0].contentId, "0000001");
    EXPECT_EQ(m.message().attachments[2].contentId, "0000003");
    // Clear resets the counter, so the next attachment is 0000001 again.
    m.Clear();
    m.AddAttachment("/tmp/y");
    EXPECT_EQ(m.message().attachments[0].contentId, "0000001");
}

TEST(SmtpMailObject, LongStringsAreCut) {
    SmtpMail m;
    // Strings are cut to 4096 bytes: the 10000 's' become 4096.
    put(m, "Subject", Variant(std::string(10000, 's')));
    EXPECT_EQ(m.Subject().size(), 4096u);
    // Never inside a character: 2-byte letters across the limit.
    std::string wide;
    for (int i = 0; i < 3000; ++i)
        wide += "\xc3\xa9";
    // 3000 two-byte letters are 6000 bytes; 4096 is even, so the cut falls between letters and all
    // 4096 bytes stay.
    put(m, "FromName", Variant(wide));
    EXPECT_EQ(m.FromName().size(), 4096u);
    // With one leading byte, a cut at 4096 would end halfway into a letter, so it moves back one
    // byte to 4095.
    put(m, "Organization", Variant("x" + wide));
    EXPECT_EQ(m.Organization().size(), 4095u);
}

TEST(SmtpMailObject, ValidationBeforeAnyContact) {
    wdl::test::TempDir dir;
    wdl::test::writeFile(dir / "a.txt", "x");
    struct Case {
        const char* name;
        std::string from;
        std::vector<std::string> to, cc, bcc, files;
        int lastError;
    };
    // 250 letters plus "@example.org" make 262 characters, which the sender check refuses with 5.
    const std::string longAddr = std::string(250, 'a') + "@example.org";
    // Expected codes: 7 when only Bcc recipients exist, 5 for a bad sender, 8 for a bad To, Cc or
    // Bcc address, 9 for an attachment that cannot be found. An empty sender passes, since several
    // cases leave it empty and still reach later checks. Bcc skips the @ check but not the check
    // for CR, LF and NUL; the seven-character length keeps the NUL inside the Cc string.
    const Case cases[] = {
        {"only Bcc", "a@b.c", {}, {}, {"x@y.z"}, {}, 7},
        {"sender without @", "nobody", {"x@y.z"}, {}, {}, {}, 5},
        {"sender with a blank", "no body@x.y", {"x@y.z"}, {}, {}, {}, 5},
        {"sender too long", longAddr, {"x@y.z"}, {}, {}, {}, 5},
        {"To without @", "", {"x@y.z", "broken"}, {}, {}, {}, 8},
        {"Cc without @", "", {}, {"broken"}, {}, {}, 8},
        {"Bcc is not checked", "", {"x@y.z"}, {}, {"broken"}, {"MISSING"}, 9},
        {"missing attachment", "", {"x@y.z"}, {}, {}, {dir / "a.txt", dir / "nope"}, 9},
        // A line break would start a command or a header line of its own.
        {"sender with a line break", "a@b.c\r\nRCPT TO: <x@y.z>", {"x@y.z"}, {}, {}, {}, 5},
        {"To with a line feed", "", {"x@y.z\nDATA"}, {}, {}, {}, 8},
        {"Bcc with a carriage return", "", {"x@y.z"}, {}, {"v@w.x\rQUIT"}, {}, 8},
        {"Cc with NUL", "", {}, {std::string("x@y.z\0z", 7)}, {}, {}, 8},
    };
    // Each case uses a fresh object, so no recipient or error carries over.
    for (const Case& c : cases) {
        SmtpMail m;
        m.SetHostName("127.0.0.1");
        m.SetHostPort(1); // validation fails before any connection is tried
        m.SetFromAddress(c.from);
        for (auto& a : c.to)
            m.AddTo(a, "");
        for (auto& a : c.cc)
            m.AddCc(a, "");
        for (auto& a : c.bcc)
            m.AddBcc(a, "");
        // "MISSING" stands for a path inside the temporary directory that was never written.
        for (auto& f : c.files)
            m.AddAttachment(f == "MISSING" ? dir / "gone" : f);
        m.Send();
        EXPECT_EQ(m.LastError(), c.lastError) << c.name;
        // Queue runs the same checks and must report the same code as Send.
        m.Queue();
        EXPECT_EQ(m.LastError(), c.lastError) << c.name;
    }
}

TEST(SmtpMailObject, QueueWritesThePickupFile) {
    wdl::test::TempDir dir;
    const std::string registry = dir / "registry.ini";
    // Points the registry at a file in the temporary directory; the variable is removed again at
    // the end of the test.
    setenv("WDL_REGISTRY", registry.c_str(), 1);
    // The pickup file name is the clock value in upper-case hex plus .mim, so this fixes the first
    // name tried as 5F000000.mim.
    wdl::test::MockClock clock(0x5F000000);
    wdl::test::ScopedClock scoped(clock);

    SmtpMail m;
    m.AddTo("a@example.org", "Ann");
    // With no registry file there is no pickup directory value, and Queue fails with 11.
    m.Queue();
    EXPECT_EQ(m.LastError(), 11); // no PickupMailDir value

    mkdir((dir / "pickup").c_str(), 0755);
    wdl::test::writeFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Postwick]\n"
                                   "PickupMailDir=" +
                                       dir / "pickup" + "\n");
    // The first name is already taken, so Queue moves on to 5F000001.mim rather than overwriting
    // the existing file.
    wdl::test::writeFile(dir / "pickup/5F000000.mim", "taken");
    SmtpMail q;
    q.SetHostName("mail.example.org");
    q.SetHostPort(2525);
    q.SetAccountName("user");
    q.SetAccountPassword("pw");
    q.SetFromAddress("ops@example.org");
    q.AddTo("a@example.org", "Ann");
    q.AddBcc("b@example.org", "");
    q.SetBody("Hello %s %d");
    q.Queue();
    EXPECT_EQ(q.LastError(), 0);
    std::string file = wdl::test::readFile(dir / "pickup/5F000001.mim");
    // The file starts with server, port, account and password lines ending in CRLF, then the SMTP
    // commands, each ending in CR CR LF; the Bcc address appears as a RCPT TO line like the To
    // one.
    EXPECT_EQ(file.rfind("HOSTADDRESS: mail.example.org\r\nHOSTPORT: 2525\r\nACCOUNTNAME: user\r\n"
                         "PASSWORD: pw\r\nMAIL FROM: <ops@example.org>\r\r\n"
                         "RCPT TO: <a@example.org>\r\r\nRCPT TO: <b@example.org>\r\r\nDATA\r\r\n"
                         "From: <ops@example.org>\r\r\n",
                         0),
              0u);
    // The body is written as given, with "%s %d" not expanded, followed by the lone-dot line.
    EXPECT_NE(file.find("\r\r\n\r\r\nHello %s %d\r\r\n.\r\r\n"), std::string::npos);
    struct stat st {};
    stat((dir / "pickup/5F000001.mim").c_str(), &st);
    // The file holds the password in plain text and must be readable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A configured directory that does not exist fails with the same 11.
    wdl::test::writeFile(registry, "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Postwick]\n"
                                   "PickupMailDir=" +
                                       dir / "nodir" + "\n");
    SmtpMail r;
    r.AddTo("a@example.org", "");
    r.Queue();
    EXPECT_EQ(r.LastError(), 11);
    unsetenv("WDL_REGISTRY");
}
