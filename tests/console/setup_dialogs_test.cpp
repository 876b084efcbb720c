// The monitor setup dialogs through their widgets: what each writes into
// the tree file after the sheet's OK, that Cancel writes nothing, the
// keyboard, pasted line breaks, and the VBScript dialog's file handling.
#include "config/profile.h"
#include "console/ui/setup_dialogs.h"
#include "console/ui/try_run.h"
#include "platform/unc_path.h"
#include "tests/checks/systemd_bus.h"
#include "tests/console/ui_fixture.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>

#include <sys/stat.h>

namespace wdl::console {
namespace {

using namespace test;
using wdl::test::readFile;
using wdl::test::writeFile;

// Finds a child by object name. When none exists, it adds a non-fatal failure naming the dialog
// and returns null. Type and Click then do nothing; callers that dereference the result directly
// will crash on a missing field.
template <class W = QWidget> W* Field(QDialog& d, const char* name) {
    W* w = d.findChild<W*>(QString::fromLatin1(name));
    if (!w) ADD_FAILURE() << "no field " << name << " in " << d.windowTitle().toStdString();
    return w;
}
void Type(QDialog& d, const char* name, const char* text) {
    if (auto* e = Field<QLineEdit>(d, name)) e->setText(QString::fromUtf8(text));
}
void Click(QDialog& d, const char* name) {
    if (auto* b = Field<QAbstractButton>(d, name)) b->click();
}

class SetupDialogsTest : public WindowFixture {
  protected:
    // The node's section of the tree file, line by line.
    std::vector<std::string> Section(int32_t id) {
        // Finds "[id]\r\n", then gathers CRLF-ended lines until one starts with "[". For example,
        // "[7]\r\nType=20\r\nParam1=5\r\n[8]…" gives {"Type=20", "Param1=5"}.
        const std::string text = TreeFileText();
        const std::string head = "[" + std::to_string(id) + "]\r\n";
        size_t at = text.find(head);
        std::vector<std::string> lines;
        // When the node has no section, the result is an empty vector, and every expected line is
        // then reported missing.
        if (at == std::string::npos) return lines;
        at += head.size();
        while (at < text.size() && text[at] != '[') {
            const size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    // The General page of Mail: `choose` an entry, answered by `fill`, then
    // the sheet's OK and the save the Properties command makes.
    void Confirm(const char* entry, std::function<void(QDialog&)> fill) {
        ItemSheet sheet(win_.get(), "Server Properties", *Node(kMail), {dir_.path(), prefs_});
        auto* page = dynamic_cast<CPropPageServerProps*>(sheet.page(0));
        ASSERT_NE(page, nullptr);
        // The display name is cleared before the dialog, so the name checked afterwards is the one
        // proposed from the dialog's fields.
        page->displayName()->clear();
        // The handler is registered before chooseMonitor, because that call opens the setup
        // dialog.
        seam_.onDialog<QDialog>(std::move(fill));
        page->chooseMonitor(QString::fromUtf8(entry));
        sheet.accept();
        ASSERT_EQ(sheet.result(), QDialog::Accepted) << entry;
        // Writes the node to the tree file, which Section then reads back.
        doc_->SaveNode(*Node(kMail), true);
    }
    std::string script_;
    // Os.vbs defines CheckProcess, the function the "Process running" preset fills in. The
    // preferences file turns on two prompt keys, and ClearCache drops any INI values read before
    // these files were written.
    void SetUp() override {
        WindowFixture::SetUp();
        std::filesystem::create_directories(dir_ / "server/scripts/monitor");
        script_ = dir_ / "server/scripts/monitor/Os.vbs";
        writeFile(script_, "Function CheckProcess(server, process)\r\nEnd Function\r\n");
        std::filesystem::create_directories(std::filesystem::path(prefs_).parent_path());
        writeFile(prefs_, "[Orvanta Wardline]\r\nMsgWmiProcesses=1\r\nMsgEventLog=1\r\n");
        ini::ClearCache();
    }
};

// One case for EachDialogWritesItsKeys. `lines` only have to appear in the section, and `after`
// runs any further checks once the case is saved.
struct RoundTrip {
    const char* entry;
    std::function<void(QDialog&)> fill;
    std::vector<std::string> lines; // expected in the section
    const char* name;               // proposed display name
    std::function<void()> after = {};
};

// All cases reuse the Mail node in order, so values one dialog does not touch stay from the cases
// before it.
TEST_F(SetupDialogsTest, EachDialogWritesItsKeys) {
    const std::string root = dir_.path();
    const std::vector<RoundTrip> cases = {
        {"Disk Space",
         [](QDialog& d) {
             // The two leading backslashes are dropped, so the file holds ParamServer=files. The
             // D: from the combo and the U radio make ParamByteCodes=DU.
             Type(d, "ParamServer", "\\\\files");
             Field<QComboBox>(d, "ParamByteCodes0")->setCurrentText("D:");
             Click(d, "ParamByteCodes1=U");
             Type(d, "Param1", "2048");
             Click(d, "ParamIsLogin=1");
             Type(d, "ParamLogin", "CORP\\ops");
             d.accept();
         },
         {"Type=20", "ParamIsLogin=1", "ParamLogin=CORP\\ops", "ParamServer=files",
          "ParamByteCodes=DU", "Param1=2048"},
         "files - Disk Space D: drive"},
        {"Smtp Mailserver",
         [](QDialog& d) {
             EXPECT_EQ(d.windowTitle(), "Smtp Mailserver");
             // Param3 starts at 220, Param1 is written as 25 and ParamByteCodes as 11, none of
             // them typed by this case.
             EXPECT_EQ(Field<QLineEdit>(d, "Param3")->text(), "220");
             Type(d, "ParamServer", "mx");
             Click(d, "ParamByteCodes0");
             Type(d, "Param2", "EHLO wardline");
             d.accept();
         },
         {"Type=32", "ParamServer=mx", "ParamByteCodes=11", "Param1=25", "Param2=EHLO wardline",
          "Param3=220"},
         "mx - Smtp Mailserver"},
        {"Http/Https",
         [](QDialog& d) {
             // The URL is split into host and path. The scheme and host are lowercased into
             // ParamServer=intranet, while the path keeps its case in Param2; the proposed name
             // rebuilds the URL the same way.
             Type(d, "ParamServer+Param2", "HTTP://Intranet/Status/Page.asp?Id=A");
             Field<QPlainTextEdit>(d, "Param3")->setPlainText("Ready");
             Click(d, "ParamByteCodes2");
             Type(d, "Param4", "127.0.0.1:3128");
             Click(d, "ParamByteCodes3");
             Type(d, "Param5", "proxyuser");
             Type(d, "Param6", "proxy secret");
             d.accept();
         },
         {"Type=33", "ParamServer=intranet", "ParamByteCodes=10110", "Param2=/Status/Page.asp?Id=A",
          "Param3=Ready", "Param4=127.0.0.1:3128", "Param5=proxyuser"},
         "http://intranet/Status/Page.asp?Id=A",
         [&] {
             // Passwords never reach the file in clear.
             EXPECT_EQ(Node(kMail)->Param[5], "proxy secret");
             // The clear proxy password stays in Param[5], ParamN being held in Param[N-1], but
             // its text is absent from the saved file.
             EXPECT_EQ(TreeFileText().find("proxy secret"), std::string::npos);
         }},
        {"Ftp",
         [](QDialog& d) {
             Type(d, "ParamServer+Param1", "ftp://Files:2121/Pub");
             Click(d, "ParamByteCodes0");
             Type(d, "ParamLogin", "anonymous");
             Click(d, "ParamByteCodes1");
             Type(d, "Param2", "127.0.0.1:2121");
             Click(d, "ParamByteCodes2");
             Type(d, "Param3", "ftpproxy");
             Type(d, "Param4", "ftp proxy secret");
             d.accept();
         },
         {"Type=34", "ParamServer=files:2121", "Param1=/Pub", "ParamByteCodes=11110",
          "ParamLogin=anonymous", "Param2=127.0.0.1:2121", "Param3=ftpproxy"},
         "ftp://files:2121/Pub",
         [&] {
             // Under another type the proxy password would be kept in clear.
             EXPECT_EQ(Node(kMail)->Param[5], "");
             EXPECT_EQ(TreeFileText().find("proxy secret"), std::string::npos);
             // For Ftp, the proxy password sits in Param[3], Param4's slot, and Param[5], left
             // from the Http case, is emptied.
             EXPECT_EQ(Node(kMail)->Param[3], "ftp proxy secret");
         }},
        {"UNIX Shell Script (RSH)",
         [](QDialog& d) {
             Type(d, "ParamServer", "unixhost");
             Type(d, "ParamLogin", "monitor");
             Type(d, "Param1", "df -h /");
             Type(d, "Param3", "2500");
             Type(d, "Param2", "100%");
             Click(d, "ParamByteCodes=1");
             d.accept();
         },
         {"Type=35", "ParamServer=unixhost", "ParamLogin=monitor", "Param1=df -h /", "Param2=100%",
          "Param3=2500", "ParamByteCodes=1"},
         "unixhost - UNIX Shell Script (RSH)"},
        {"Service",
         [](QDialog& d) {
             // ParamIsLogin=0 is expected although this case sets no login.
             Type(d, "ParamServer", "localhost");
             Type(d, "Param1", "ssh;cron");
             d.accept();
         },
         {"Type=50", "ParamServer=localhost", "Param1=ssh;cron", "ParamIsLogin=0"},
         "localhost - ssh;cron Service"},
        {"File Existence",
         [](QDialog& d) {
             // The server is taken from the UNC path's host, giving ParamServer=srv and a name
             // that ends in the file name f.txt.
             Type(d, "Param1", "\\\\srv\\share\\dir\\f.txt");
             Click(d, "ParamByteCodes1=1");
             Type(d, "Param2", "ready");
             d.accept();
         },
         {"Type=60", "ParamServer=srv", "Param1=\\\\srv\\share\\dir\\f.txt", "ParamByteCodes=01",
          "Param2=ready"},
         "srv - File Existence f.txt"},
        {"Event Log",
         [](QDialog& d) {
             // Here too the leading backslashes are dropped. Param1 comes out as Application with
             // no typing, and the two clicks give ParamByteCodes=01101110.
             Type(d, "ParamServer", "\\\\localhost");
             Click(d, "ParamByteCodes1=1");
             Click(d, "ParamByteCodes3");
             Field<QComboBox>(d, "Param2")->setCurrentText("sshd");
             Type(d, "Param4", "4625");
             d.accept();
         },
         {"Type=90", "ParamServer=localhost", "Param1=Application", "ParamByteCodes=01101110",
          "Param2=sshd", "Param4=4625"},
         "localhost - Event Log"},
        {"Database - MS SQL",
         [](QDialog& d) {
             EXPECT_EQ(d.windowTitle(), "Database - MS SQL");
             Type(d, "ParamServer", "Payroll");
             Type(d, "ParamLogin", "sa");
             d.accept();
         },
         {"Type=111", "ParamServer=Payroll", "ParamLogin=sa"},
         "Payroll - Database - MS SQL"},
        {"Database - Oracle",
         [](QDialog& d) {
             Type(d, "ParamServer", "ORCL");
             Click(d, "ParamByteCodes0=1");
             Type(d, "ParamLogin", "scott");
             d.accept();
         },
         // Only character 0 is the Oracle dialog's: the rest stays from the
         // Event Log item before.
         {"Type=112", "ParamServer=ORCL", "ParamByteCodes=11101110", "ParamLogin=scott"},
         "ORCL - Database - Oracle"},
    };
    // SCOPED_TRACE labels each failure with the case's entry.
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.entry);
        Confirm(c.entry, c.fill);
        const std::vector<std::string> section = Section(kMail);
        // This checks only that each expected line is present; neither line order nor extra lines
        // are checked.
        for (const std::string& line : c.lines)
            EXPECT_NE(std::find(section.begin(), section.end(), line), section.end()) << line;
        EXPECT_EQ(Node(kMail)->DisplayName, c.name);
        if (c.after) c.after();
        // HasFailure covers the whole test, so after the first failing case, this case and every
        // later one dump their full section.
        if (HasFailure()) {
            for (const std::string& line : section)
                ADD_FAILURE() << line;
        }
    }
    EXPECT_TRUE(seam_.messages.empty());
}

// The first Confirm runs on a non-VBScript item, so the preset dialog comes first. It then opens
// the VBScript dialog filled with Os.vbs, CheckProcess and quoted arguments.
TEST_F(SetupDialogsTest, PresetThenVbScriptDialog) {
    // "Process running" on a ping item: the small dialog first.
    seam_.onDialog<PresetDialog>([](PresetDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Check Process");
        Type(d, "Param3", "\\\\SRV1");
        d.accept(); // refused: the process is missing
        Type(d, "Param4", "explorer.exe");
        d.accept();
    });
    Confirm("Process running", [&](QDialog& d) {
        EXPECT_EQ(Field<QLineEdit>(d, "Param1")->text().toStdString(), script_);
        // The preset's "\\SRV1" reaches the VBScript dialog as the quoted string "SRV1", without
        // backslashes.
        EXPECT_EQ(Field<QLineEdit>(d, "Param3")->text(), "\"SRV1\"");
        d.accept();
    });
    // The first, refused accept produced this message; the second went through.
    EXPECT_EQ(seam_.texts(), std::vector<std::string>{"Please fill in all fields"});
    const std::vector<std::string> section = Section(kMail);
    for (const std::string& line :
         std::vector<std::string>{"Type=100", "Param1=" + script_, "Param2=CheckProcess",
                                  "Param3=\"SRV1\"", "Param4=\"explorer.exe\""})
        EXPECT_NE(std::find(section.begin(), section.end(), line), section.end()) << line;
    EXPECT_EQ(Node(kMail)->DisplayName, "CheckProcess(\"SRV1\",\"explorer.exe\") - VBScript");

    // Now a VBScript item: the small dialog is skipped.
    Confirm("Process running", [&](QDialog& d) {
        EXPECT_NE(dynamic_cast<VbScriptDialog*>(&d), nullptr);
        Type(d, "Param2", "NoSuchFunction");
        d.accept();
        Type(d, "Param1", "c:\\scripts\\os.vbs");
        d.accept();
        Type(d, "Param1", (dir_ / "server/scripts/monitor/missing.vbs").c_str());
        Type(d, "Param2", "CheckProcess");
        d.accept();
        Type(d, "Param1", ("\\\\localhost\\C$" + script_).c_str());
        d.accept();
    });
    // The first text is left from the preset part above, since the seam keeps every message of the
    // test.
    EXPECT_EQ(seam_.texts(),
              (std::vector<std::string>{
                  "Please fill in all fields", "Functionname is not defined in specified file",
                  "VbScript must be entered as an UNC, not as a local path. You must change "
                  "this before you can continue",
                  "Functionname is not defined in specified file"}));
    EXPECT_EQ(seam_.messages.back().icon, QMessageBox::Critical);
    // Param1 keeps the UNC path as typed, not the local path it resolves to.
    EXPECT_EQ(Node(kMail)->Param[0], "\\\\localhost\\C$" + script_);
}

// Cancel by button, Escape or closing leaves the copy and so the file as
// they were.
TEST_F(SetupDialogsTest, CancelWritesNothing) {
    const std::string before = TreeFileText();
    // Recorded before the loop, so the end of the test can show the file was not even rewritten:
    // its modification time matches to the nanosecond.
    struct stat was {};
    ::stat(doc_->store().treeFile.c_str(), &was);
    // The ways rotate over the dialogs: the i-th dialog opened uses way i % 3. Entries 0, 3, 6 and
    // 9 are cancelled by button, 1, 4, 7 and 10 by Escape, and 2, 5 and 8 by closing.
    const std::vector<std::function<void(QDialog&)>> ways = {
        [](QDialog& d) { Click(d, "cancel"); },
        [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); },
        [](QDialog& d) { d.close(); },
    };
    const char* entries[] = {"Disk Space",      "Tcp/Ip",
                             "Http/Https",      "Ftp",
                             "Service",         "Event Log",
                             "File Existence",  "UNIX Shell Script (RSH)",
                             "Database - ODBC", "Database - Oracle",
                             "VBScript"};
    size_t way = 0;
    for (const char* entry : entries) {
        ItemSheet sheet(win_.get(), "Server Properties", *Node(kMail), {dir_.path(), prefs_});
        auto* page = dynamic_cast<CPropPageServerProps*>(sheet.page(0));
        const NodeConfig copy = page->workingCopy();
        seam_.onDialog<QDialog>([&, entry](QDialog& d) {
            // The first line edit is changed, so a cancel that still copied its fields back would
            // show in the comparisons below.
            if (QLineEdit* e = d.findChild<QLineEdit*>()) e->setText("changed");
            ways[way++ % ways.size()](d);
        });
        page->chooseMonitor(QString::fromUtf8(entry));
        EXPECT_EQ(page->workingCopy().Type, copy.Type) << entry;
        EXPECT_EQ(page->workingCopy().ParamServer, copy.ParamServer) << entry;
        EXPECT_EQ(page->workingCopy().Param, copy.Param) << entry;
        // The sheet itself is rejected as well, so nothing is saved through it.
        sheet.reject();
    }
    struct stat now {};
    ::stat(doc_->store().treeFile.c_str(), &now);
    EXPECT_EQ(TreeFileText(), before);
    EXPECT_EQ(now.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(now.st_mtim.tv_sec, was.st_mtim.tv_sec);
}

// Tab walks the fields in the order they are shown; unchecked radio
// buttons are passed over, disabled fields too.
TEST_F(SetupDialogsTest, TabChains) {
    NodeConfig copy;
    const std::string root = dir_.path();
    // From the first field on, until the chain comes round.
    auto chain = [](QDialog& d, const char* first) {
        d.show();
        QApplication::setActiveWindow(&d);
        std::vector<std::string> names;
        Field(d, first)->setFocus();
        for (int i = 0; i < 40; ++i) {
            QWidget* f = QApplication::focusWidget();
            if (!f) break;
            const std::string n = f->objectName().toStdString();
            if (!names.empty() && n == names.front()) break;
            names.push_back(n);
            QTest::keyClick(f, Qt::Key_Tab);
        }
        return names;
    };
    using Names = std::vector<std::string>;
    struct Case {
        std::function<std::unique_ptr<QDialog>()> make;
        const char* first;
        Names names;
    };
    // Some builders click a box first so the fields it enables join the chain. In Http,
    // ParamByteCodes2 brings in Param4; Param5 stays out because ParamByteCodes3 is left
    // unchecked.
    const std::vector<Case> cases = {
        {[&] { return std::make_unique<DiskSpaceDialog>(nullptr, copy, root); },
         "ParamServer",
         {"ParamServer", "ParamByteCodes0", "ParamByteCodes1=F", "Param1", "ParamIsLogin=0", "ok",
          "cancel"}},
        {[&] { return std::make_unique<TcpDialog>(nullptr, copy, MonitorPop3, root); },
         "ParamServer",
         {"ParamServer", "Param1", "ParamByteCodes0", "ParamByteCodes1", "Param3", "ok", "cancel"}},
        {[&] {
             auto d = std::make_unique<HttpDialog>(nullptr, copy, root);
             Click(*d, "ParamByteCodes2");
             return d;
         },
         "ParamServer+Param2",
         {"ParamServer+Param2", "ParamByteCodes4", "ParamByteCodes0=1", "Param3", "ParamByteCodes1",
          "ParamByteCodes2", "Param4", "ParamByteCodes3", "ok", "cancel"}},
        {[&] {
             auto d = std::make_unique<FtpDialog>(nullptr, copy, root);
             Click(*d, "ParamByteCodes0");
             return d;
         },
         "ParamServer+Param1",
         {"ParamServer+Param1", "ParamByteCodes0", "ParamLogin", "ParamPassword", "ParamByteCodes1",
          "ok", "cancel"}},
        {[&] { return std::make_unique<RshDialog>(nullptr, copy, root); },
         "ParamServer",
         {"ParamServer", "ParamLogin", "Param1", "Param3", "Param2", "ParamByteCodes=0", "ok",
          "cancel"}},
        {[&] { return std::make_unique<ServiceDialog>(nullptr, copy, root); },
         "ParamServer",
         {"ParamServer", "Param1", "units", "ParamIsLogin=0", "ok", "cancel"}},
        {[&] {
             auto d = std::make_unique<FileExistenceDialog>(nullptr, copy, root);
             Click(*d, "ParamIsLogin=1");
             return d;
         },
         "Param1",
         {"Param1", "browse", "ParamByteCodes1=0", "ParamIsLogin=1", "ParamLogin", "ParamPassword",
          "ok", "cancel"}},
        {[&] { return std::make_unique<EventLogDialog>(nullptr, copy, root); },
         "ParamServer",
         {"ParamServer", "Param1", "ParamIsLogin=0", "ParamByteCodes1=0", "ParamByteCodes2",
          "ParamByteCodes3", "ParamByteCodes4", "ParamByteCodes5", "ParamByteCodes6", "Param2",
          "Param3", "Param4", "Param5", "ParamByteCodes7", "ok", "cancel"}},
        {[&] {
             return std::make_unique<OdbcDialog>(nullptr, copy, MonitorOdbc, "Database - ODBC",
                                                 root);
         },
         "ParamServer",
         {"ParamServer", "ParamLogin", "ParamPassword", "ok", "cancel"}},
        {[&] { return std::make_unique<OracleDialog>(nullptr, copy, root); },
         "ParamServer",
         {"ParamServer", "ParamByteCodes0=0", "ok", "cancel"}},
        {[&] { return std::make_unique<VbScriptDialog>(nullptr, copy, copy, root); },
         "Param1",
         {"Param1", "view", "browse", "test", "Param2", "Param3", "Param4", "Param5", "Param6",
          "Param7", "ok", "cancel"}},
        {[&] { return std::make_unique<PresetDialog>(nullptr, *FindPreset("groups")); },
         "Param3",
         {"Param3", "Param4", "Param5", "ok", "cancel"}},
    };
    // A picture of each dialog, to be looked at, beside the build's other
    // artifacts.
    const std::filesystem::path shots =
        std::filesystem::path(wdl::test::binDir()).parent_path() / "artifacts" / "console-setup";
    std::filesystem::create_directories(shots);
    for (const Case& c : cases) {
        std::unique_ptr<QDialog> d = c.make();
        SCOPED_TRACE(d->windowTitle().toStdString());
        EXPECT_EQ(chain(*d, c.first), c.names);
        // Every label with an underlined letter leads to its field.
        for (QLabel* label : d->findChildren<QLabel*>())
            if (label->text().contains(QRegularExpression(QStringLiteral("&[^&]"))))
                EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
        // Every window fits a 1366x768 screen less a panel and a title bar.
        EXPECT_LE(d->sizeHint().width(), 1366);
        // 768 minus a 60-pixel panel leaves 708, and minus 30 for the title bar leaves 678.
        EXPECT_LE(d->sizeHint().height(), 708 - 30);
        QString name = d->windowTitle();
        // Each run of characters other than letters and digits becomes "-", so "Database - MS SQL"
        // is saved as Database-MS-SQL.png.
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
        EXPECT_TRUE(d->grab().save(QString::fromStdString((shots / name.toStdString()).string()) +
                                   QStringLiteral(".png")));
    }
    // Alt+letter reaches its field.
    HttpDialog d(nullptr, copy, root);
    Click(d, "ParamByteCodes2");
    // The chain shows the dialog, makes it active and leaves focus in it, which the Alt keys need.
    chain(d, "ParamServer+Param2");
    QTest::keyClick(&d, Qt::Key_R, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "Param4");
    QTest::keyClick(&d, Qt::Key_U, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "ParamServer+Param2");
    QTest::keyClick(&d, Qt::Key_W, Qt::AltModifier); // "Pass&word:" of the site: disabled
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "ParamServer+Param2");
}

TEST_F(SetupDialogsTest, LineBreaksNeverReachAField) {
    NodeConfig copy;
    HttpDialog d(nullptr, copy, dir_.path());
    d.show();
    // Both the CR and the LF of the pasted text become spaces, hence the two spaces in "intranet/
    // status".
    QApplication::clipboard()->setText("intranet/\r\nstatus");
    auto* url = Field<QLineEdit>(d, "ParamServer+Param2");
    url->clear();
    url->paste();
    EXPECT_EQ(url->text(), "intranet/  status");
    // The match area takes no Enter: it confirms the dialog instead.
    auto* match = Field<QPlainTextEdit>(d, "Param3");
    match->setPlainText("Ready");
    match->setFocus();
    match->moveCursor(QTextCursor::End);
    // Return here accepts the dialog and copies the match text into Param[2], Param3's slot.
    QTest::keyClick(match, Qt::Key_Return);
    EXPECT_EQ(match->toPlainText(), "Ready");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(copy.Param[2], "Ready");
    // Text set from code has its line break turned into a space too.
    match->setPlainText("one\ntwo");
    EXPECT_EQ(match->toPlainText(), "one two");
    // Enter in a one-line field is OK too.
    NodeConfig disk;
    DiskSpaceDialog diskDialog(nullptr, disk, dir_.path());
    diskDialog.show();
    Type(diskDialog, "ParamServer", "files");
    // Return in the server field accepts the dialog and fills the copy, setting its type to disk
    // space.
    QTest::keyClick(Field(diskDialog, "ParamServer"), Qt::Key_Return);
    EXPECT_EQ(diskDialog.result(), QDialog::Accepted);
    EXPECT_EQ(disk.Type, MonitorDiskSpace);
    // Passwords are masked.
    EXPECT_EQ(Field<QLineEdit>(d, "Param6")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Field<QLineEdit>(d, "ParamPassword")->echoMode(), QLineEdit::Password);
}

TEST_F(SetupDialogsTest, ViewOpensTheResolvedFileWithXdgOpen) {
    const std::string bin = dir_ / "bin";
    std::filesystem::create_directories(bin);
    const std::string got = dir_ / "opened.txt";
    // The fake xdg-open writes each argument on its own line to opened.txt. Only bin is on PATH
    // while it is in use.
    writeFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + got + "'\n");
    ::chmod((bin + "/xdg-open").c_str(), 0755);
    NodeConfig copy;
    VbScriptDialog d(nullptr, copy, copy, dir_.path());
    // The \\localhost\C$ prefix is resolved to the local path. The text after it then arrives as
    // one argument, as the single line expected below shows.
    Type(d, "Param1", ("\\\\localhost\\C$" + script_ + " ; touch x").c_str());
    {
        wdl::test::ScopedEnv path("PATH", bin);
        d.view();
        // The file is awaited for up to 10 seconds, since the viewer is a separate process.
        EXPECT_TRUE(wdl::test::waitUntil([&] { return readFile(got).size() > 0; },
                                         std::chrono::seconds(10)));
        EXPECT_EQ(readFile(got), script_ + " ; touch x\n");
    }
    {
        // PATH names an empty directory, so no xdg-open is found and the second view only shows a
        // message.
        wdl::test::ScopedEnv path("PATH", dir_ / "empty");
        d.view();
    }
    EXPECT_EQ(seam_.texts(),
              std::vector<std::string>{"Cannot find xdg-open. Unable to view VBScript file"});
    // Browse starts in the script's directory and returns the local path.
    seam_.files.push_back(QString::fromStdString(script_));
    d.browse();
    EXPECT_EQ(Field<QLineEdit>(d, "Param1")->text().toStdString(), script_);
}

// "&Test" runs the function once in wdltry with the real script host:
// True, False, the host's time limit, and Cancel, which kills the tool.
TEST_F(SetupDialogsTest, TestRunsTheFunctionOutOfProcess) {
    const std::string tool = wdl::test::binDir() + "/wdltry";
    if (!std::filesystem::exists(tool)) GTEST_SKIP() << "wdltry is not built";
    // Points the Test button at the built wdltry; SetTryProgram({}) at the end goes back to the
    // default.
    SetTryProgram(QString::fromStdString(tool));
    const std::string script = dir_ / "try.vbs";
    writeFile(script, "Function Yes(a)\r\n  Yes = (a = \"up\")\r\nEnd Function\r\n"
                      "Function Spin()\r\n  Do\r\n  Loop\r\nEnd Function\r\n");
    // ScriptTimeLimit=1 lives in a registry of its own, in force only inside the scope below.
    writeFile(dir_ / "registry.ini",
              "[HKEY_LOCAL_MACHINE\\Software\\Orvanta\\Wardline]\r\nScriptTimeLimit=1\r\n");
    NodeConfig copy;
    VbScriptDialog d(nullptr, copy, copy, dir_.path());
    Type(d, "Param1", script.c_str());
    const std::string suffix = " (run on " + unc::HostName() + ")";
    struct Case {
        const char* function;
        const char* arg;
        QMessageBox::Icon icon;
        std::string starts;
    };
    // Yes("up") returns True and gives an Information box; Yes("down") gives False and a Warning;
    // Spin outlasts the one-second limit and gives a Critical box. Each text ends with " (run on
    // <host>)".
    const std::vector<Case> cases = {
        {"Yes", "\"up\"", QMessageBox::Information, "True: "},
        {"Yes", "\"down\"", QMessageBox::Warning, "False: "},
        {"Spin", "", QMessageBox::Critical, "The script did not run (4)"},
    };
    {
        wdl::test::ScopedEnv registry("WDL_REGISTRY", dir_ / "registry.ini");
        for (const Case& c : cases) {
            Type(d, "Param2", c.function);
            Type(d, "Param3", c.arg);
            d.test();
            ASSERT_FALSE(seam_.messages.empty()) << c.function;
            const std::string said = seam_.messages.back().text.toStdString();
            // An rfind at position 0 that returns 0 is a starts-with test.
            EXPECT_EQ(said.rfind(c.starts, 0), 0u) << said;
            EXPECT_EQ(said.substr(said.size() - suffix.size()), suffix) << said;
            EXPECT_EQ(seam_.messages.back().icon, c.icon) << said;
        }
    }
    // Without the short limit the script spins until Cancel.
    seam_.messages.clear();
    Type(d, "Param2", "Spin");
    // d.test() blocks while the tool runs. After 500 ms this timer finds the "testing" progress
    // dialog and clicks its button.
    QTimer::singleShot(500, &d, [&] {
        if (auto* wait = d.findChild<QProgressDialog*>("testing"))
            if (auto* cancel = wait->findChild<QPushButton*>()) cancel->click();
    });
    d.test();
    // A cancelled run shows no message.
    EXPECT_TRUE(seam_.messages.empty());
    // Scans /proc for a process whose executable is wdltry, to show Cancel left none running.
    auto toolRunning = [&] {
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::error_code ec;
            if (std::filesystem::read_symlink(e.path() / "exe", ec) == tool) return true;
        }
        return false;
    };
    EXPECT_FALSE(toolRunning());
    SetTryProgram(QString::fromStdString(dir_ / "no-such-tool"));
    d.test();
    ASSERT_EQ(seam_.messages.size(), 1u);
    EXPECT_EQ(seam_.texts()[0].rfind("Unable to start", 0), 0u);
    SetTryProgram({});
}

// "..." lists this computer's services from systemd (here a mock on a
// private bus); the Event Log source list comes from the journal the log
// field names.
TEST_F(SetupDialogsTest, ListsFromThisComputer) {
    wdl::test::SystemdMockBus bus;
    if (!bus.Start()) {
        if (bus.Missing()) GTEST_SKIP() << bus.Reason();
        FAIL() << bus.Reason();
    }
    NodeConfig copy;
    ServiceDialog d(nullptr, copy, dir_.path());
    {
        wdl::test::ScopedEnv address("DBUS_SYSTEM_BUS_ADDRESS", bus.Address());
        // The picker lists installed units and running ones, but not timer-only units or the
        // "getty@" template. Picking "running" and "frozen" fills Param1 with "frozen;running".
        seam_.onDialog<QDialog>([](QDialog& pick) {
            auto* list = Field<QListWidget>(pick, "units");
            QStringList names;
            for (int i = 0; i < list->count(); ++i)
                names << list->item(i)->text();
            EXPECT_TRUE(names.contains("running"));
            EXPECT_TRUE(names.contains("installed-only"));
            EXPECT_FALSE(names.contains("timer-only"));
            EXPECT_FALSE(names.contains("getty@"));
            for (const char* n : {"running", "frozen"})
                list->findItems(n, Qt::MatchExactly).front()->setSelected(true);
            pick.accept();
        });
        d.pickUnits();
        EXPECT_EQ(Field<QLineEdit>(d, "Param1")->text(), "frozen;running");
    }
    {
        wdl::test::ScopedEnv address("DBUS_SYSTEM_BUS_ADDRESS", bus.DeadAddress());
        // With no bus, only a message is shown, and Param1 keeps the units picked before.
        d.pickUnits();
        EXPECT_EQ(seam_.texts(),
                  std::vector<std::string>{"Unable to list the services of this computer"});
        EXPECT_EQ(Field<QLineEdit>(d, "Param1")->text(), "frozen;running");
    }

    const char* remote = "/usr/lib/systemd/systemd-journal-remote";
    // This skip comes after the bus part has already run and passed.
    if (!std::filesystem::exists(remote)) GTEST_SKIP() << "systemd-journal-remote is missing";
    std::string text;
    int n = 0;
    // Builds four export-format entries, one field per line with a blank line after each. "sshd"
    // appears twice, and each entry's timestamps rise by one.
    for (const char* source : {"sshd", "cron", "sshd", "wdlsrvc"}) {
        ++n;
        text += "__REALTIME_TIMESTAMP=" + std::to_string(1700000000000000ull + n) +
                "\n__MONOTONIC_TIMESTAMP=" + std::to_string(n) +
                "\n_BOOT_ID=0123456789abcdef0123456789abcdef\nSYSLOG_IDENTIFIER=" + source +
                "\nMESSAGE=m\n\n";
    }
    writeFile(dir_ / "in.export", text);
    const std::string journal = dir_ / "events.journal";
    const std::string cmd = std::string(remote) + " --output='" + journal + "' - < '" +
                            (dir_ / "in.export") + "' > /dev/null 2>&1";
    // systemd-journal-remote reads the export from stdin ("-") and writes it as a journal file.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    copy.Type = MonitorEventLog;
    copy.ParamServer = "localhost";
    // Param[0], the log field, names the journal file, and Param[1], the source, is already cron.
    copy.Param[0] = journal;
    copy.Param[1] = "cron";
    EventLogDialog events(nullptr, copy, dir_.path());
    auto* source = Field<QComboBox>(events, "Param2");
    QStringList offered;
    for (int i = 0; i < source->count(); ++i)
        offered << source->itemText(i);
    // Sources are offered once each, sorted, and the stored source is the one selected.
    EXPECT_EQ(offered, (QStringList{"cron", "sshd", "wdlsrvc"}));
    EXPECT_EQ(source->currentText(), "cron");
}

} // namespace
} // namespace wdl::console
