// "Send Test Message" of the E-mail page: the page's unsaved settings go to
// wdltry, which sends through a real SMTP server (aiosmtpd on loopback).
#include "console/ui/options_pages.h"
#include "console/ui/setup_dialogs.h"
#include "console/ui/try_run.h"
#include "tests/console/ui_fixture.h"
#include "tests/mail/mail_fixtures.h"
#include "tests/support/harness.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <unistd.h>

namespace wdl::console {
namespace {

using namespace test;

class TestMailTest : public WindowFixture {};

// What the running tool shows every user of the computer: its argument
// list and (to its own user) its environment, NUL-separated.
struct Exposed {
    pid_t pid = 0;
    std::string cmdline, environ;
};

std::string ProcFile(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The child of this process that runs `tool`, once it has replaced the
// forked copy of the test, or 0.
pid_t RunningChild(const std::string& tool) {
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const pid_t pid = pid_t(std::atoi(e.path().filename().c_str()));
        if (pid <= 0) continue;
        const std::string stat = ProcFile(pid, "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        char state = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %c %d", &state, &ppid) != 2) continue;
        std::error_code ec;
        if (ppid == ::getpid() && std::filesystem::read_symlink(e.path() / "exe", ec) == tool)
            return pid;
    }
    return 0;
}

// While `start` runs the tool (the modal "Testing..." box waits for it),
// reads what the tool exposes, then presses Cancel.
Exposed WhileRunning(const std::string& tool, QWidget& owner, const std::function<void()>& start) {
    Exposed seen;
    QTimer poll;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    QObject::connect(&poll, &QTimer::timeout, &owner, [&] {
        if (!seen.pid) seen.pid = RunningChild(tool);
        if (seen.pid) {
            seen.cmdline = ProcFile(seen.pid, "cmdline");
            seen.environ = ProcFile(seen.pid, "environ");
        }
        if (!seen.pid && std::chrono::steady_clock::now() < until) return;
        poll.stop();
        for (QProgressDialog* wait : owner.findChildren<QProgressDialog*>("testing"))
            if (auto* cancel = wait->findChild<QPushButton*>()) cancel->click();
    });
    poll.start(20);
    start();
    return seen;
}

TEST_F(TestMailTest, OneMessagePerRecipientWithTheUnsavedSettings) {
    if (!mailtest::Aiosmtpd::Available()) GTEST_SKIP() << "aiosmtpd is not installed";
    mailtest::Aiosmtpd server("plain");
    ASSERT_TRUE(server.started()) << server.log();
    const std::string before = TreeFileText();
    seam_.onDialog<GlobalSheet>([&](GlobalSheet& s) {
        s.show();
        s.tabs()->setCurrentIndex(0);
        QCoreApplication::processEvents();
        auto* p = dynamic_cast<CPropPageGlobalSMTP*>(s.page(0));
        ASSERT_NE(p, nullptr);
        SetTryProgram(QString::fromStdString(wdl::test::binDir() + "/wdltry"));
        p->smtpPort = server.port();
        p->sendTest->click(); // no recipient yet
        p->server->setText("127.0.0.1");
        p->tlsMode->setCurrentIndex(0);
        p->logonRequired->setChecked(true);
        p->data().Login = "monitor";
        p->data().Password = "s3cret";
        p->sender->setText("wardline@x.org");
        for (const char* r : {"one@x.org", "two@x.org"}) {
            p->recipients.edit->setText(r);
            p->recipients.add->click();
        }
        p->sendTest->click();
        s.reject();
    });
    win_->action(CmdNotificationSetup)->trigger();
    ASSERT_EQ(seam_.messages.size(), 2u);
    EXPECT_EQ(seam_.texts()[0], "Add a recipient to the list first");
    const std::string result = seam_.texts()[1];
    EXPECT_EQ(result.rfind("one@x.org: sent\ntwo@x.org: sent\n(run on ", 0), 0u) << result;
    EXPECT_EQ(seam_.messages[1].icon, QMessageBox::Information);
    const std::vector<std::string> mails = server.messages(2);
    ASSERT_EQ(mails.size(), 2u) << server.log();
    const mailtest::ParsedMail parsed = mailtest::ParseWithPython(mails[0]);
    EXPECT_EQ(mailtest::Value(parsed, "subject"), "Orvanta Wardline test message");
    // Nothing of it was saved (the sheet was cancelled); reading the section
    // left it behind holding EXISTS, as every read does.
    EXPECT_EQ(TreeFileText(), before + "[SMTP]\r\nEXISTS=1\r\n");
}

// Values and passwords reach wdltry on its standard input: neither its
// argument list (readable by every user) nor its environment holds them,
// on either test path, while the tool runs.
TEST_F(TestMailTest, NoValueOrPasswordInTheToolsArgumentsOrEnvironment) {
    const std::string tool = wdl::test::binDir() + "/wdltry";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "wdltry is not built";
    SetTryProgram(QString::fromStdString(tool));
    // A server that takes the connection and never greets keeps the tool
    // waiting (no real server does that on purpose).
    int port = 0;
    const int silent = wdl::test::listenLoopback(4, port);
    ASSERT_GE(silent, 0);
    const std::string password = "Pw-7f3a9c-never-shown", value = "Val-51e2d0-never-shown";

    std::vector<std::pair<const char*, Exposed>> runs;
    seam_.onDialog<GlobalSheet>([&](GlobalSheet& s) {
        s.show();
        s.tabs()->setCurrentIndex(0);
        auto* p = dynamic_cast<CPropPageGlobalSMTP*>(s.page(0));
        ASSERT_NE(p, nullptr);
        p->smtpPort = port;
        p->server->setText("127.0.0.1");
        p->tlsMode->setCurrentIndex(0);
        p->logonRequired->setChecked(true);
        p->data().Login = value;
        p->data().Password = password;
        p->recipients.edit->setText("one@x.org");
        p->recipients.add->click();
        runs.emplace_back("mail", WhileRunning(tool, s, [&] { p->sendTest->click(); }));
        s.reject();
    });
    win_->action(CmdNotificationSetup)->trigger();

    const std::string script = dir_ / "spin.vbs";
    wdl::test::writeFile(script, "Function Spin(a)\r\n  Do\r\n  Loop\r\nEnd Function\r\n");
    NodeConfig copy;
    VbScriptDialog d(nullptr, copy, copy, dir_.path());
    d.findChild<QLineEdit*>("Param1")->setText(QString::fromStdString(script));
    d.findChild<QLineEdit*>("Param2")->setText("Spin");
    d.findChild<QLineEdit*>("Param3")->setText(QString::fromStdString("\"" + password + "\""));
    d.findChild<QLineEdit*>("Param4")->setText(QString::fromStdString(value));
    runs.emplace_back("script", WhileRunning(tool, d, [&] { d.test(); }));
    ::close(silent);

    ASSERT_EQ(runs.size(), 2u);
    for (const auto& [mode, seen] : runs) {
        SCOPED_TRACE(mode);
        ASSERT_NE(seen.pid, 0) << "wdltry was not seen running";
        EXPECT_EQ(seen.cmdline, tool + '\0' + mode + '\0');
        ASSERT_FALSE(seen.environ.empty());
        for (const std::string& secret : {password, value}) {
            EXPECT_EQ(seen.cmdline.find(secret), std::string::npos);
            EXPECT_EQ(seen.environ.find(secret), std::string::npos);
        }
        EXPECT_TRUE(wdl::test::waitUntil([&] { return ::kill(seen.pid, 0) != 0; },
                                         std::chrono::seconds(10)))
            << "Cancel left the tool running";
    }
    EXPECT_TRUE(seam_.messages.empty()) << seam_.texts()[0];
    SetTryProgram({});
}

} // namespace
} // namespace wdl::console
