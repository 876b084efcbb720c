// Tcp/Ip family, Http/Https, Ftp, the remote shell script and the
// database dialogs.
#include "console/ui/setup_dialogs.h"

#include "config/monitor_types.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wdl::console {

namespace {

// Proxy rows; `keys` are the byte-code positions and parameter keys of the
// dialog: use, proxy, auth, login, password.
void AddProxy(QWidget* parent, QFormLayout* form, ProxyRows& rows, const ProxyFields& f,
              const char* const keys[5]) {
    // Each row gets its key from the same position in keys, in the order use, proxy, auth, login,
    // password. Http and Ftp pass different keys, so the same rows map to different parameters.
    rows.use = CheckField(parent, QObject::tr("U&se a proxy server"), keys[0], f.useProxy);
    form->addRow(rows.use);
    rows.proxy = FieldEdit(parent, keys[1], f.proxy);
    form->addRow(QObject::tr("P&roxy: http://"), rows.proxy);
    rows.auth = CheckField(parent, QObject::tr("Pr&oxy authentication"), keys[2], f.proxyAuth);
    form->addRow(rows.auth);
    rows.login = FieldEdit(parent, keys[3], f.proxyLogin);
    form->addRow(QObject::tr("&Account:"), rows.login);
    rows.password = PasswordEdit(parent, keys[4], f.proxyPassword);
    form->addRow(QObject::tr("Pass&word:"), rows.password);
    // The lambda copies the five pointers, so it must come after all five are assigned, and it
    // does not depend on rows staying put. Example: with use checked and auth unchecked, proxy and
    // auth are enabled while login and password are disabled. With use unchecked, all four are
    // disabled, whatever auth shows.
    auto sync = [r = rows] {
        r.proxy->setEnabled(r.use->isChecked());
        r.auth->setEnabled(r.use->isChecked());
        r.login->setEnabled(r.use->isChecked() && r.auth->isChecked());
        r.password->setEnabled(r.use->isChecked() && r.auth->isChecked());
    };
    // Both check boxes drive the same sync. parent is the context object, so the connections end
    // when the dialog is destroyed.
    QObject::connect(rows.use, &QCheckBox::toggled, parent, sync);
    QObject::connect(rows.auth, &QCheckBox::toggled, parent, sync);
    // One call up front so the enabled state matches the loaded values before any toggle.
    sync();
}

// Room for a host, a port and a path of some depth.
int UrlFieldWidth(const QLineEdit* url) {
    // Forty-eight average characters: with an average width of 7 pixels, the field is at least 336
    // pixels wide.
    return url->fontMetrics().averageCharWidth() * 48;
}

} // namespace

ProxyFields ProxyRows::fields() const {
    // The braced list must follow ProxyFields' member order: useProxy, proxy, proxyAuth,
    // proxyLogin, proxyPassword. Text in disabled rows is returned as well.
    return {use->isChecked(), ToStd(proxy->text()), auth->isChecked(), ToStd(login->text()),
            ToStd(password->text())};
}

// ---- Tcp/Ip, Pop3, Smtp ----

TcpDialog::TcpDialog(QWidget* parent, NodeConfig& copy, int32_t type, const std::string& root)
    : QDialog(parent), copy_(copy), type_(type) {
    // One dialog serves Tcp/Ip, Pop3 and Smtp: type picks the title and is passed to both
    // TcpInitial and ApplyTcp.
    setWindowTitle(QString::fromUtf8(MonitorTypeName(type)));
    // The starting values come from the working copy, the type and root. The edits below only
    // display them.
    const TcpFields f = TcpInitial(copy, type, root);
    QFormLayout* form = SetupForm(this);
    server_ = FieldEdit(this, "ParamServer", f.server);
    form->addRow(tr("&Hostname / IP:"), server_);
    port_ = FieldEdit(this, "Param1", f.port);
    form->addRow(tr("&Port:"), port_);
    send_ = CheckField(this, tr("&Send command when connected:"), "ParamByteCodes0", f.sendCommand);
    form->addRow(send_);
    command_ = FieldEdit(this, "Param2", f.command);
    form->addRow(command_);
    match_ = CheckField(this, tr("&Response must include following string (not case sensitive):"),
                        "ParamByteCodes1", f.matchResponse);
    form->addRow(match_);
    response_ = FieldEdit(this, "Param3", f.response);
    form->addRow(response_);
    FinishSetup(this);
    // The command edit follows "Send command" and the response edit follows the match box.
    // Disabling an edit keeps its text.
    auto sync = [this] {
        command_->setEnabled(send_->isChecked());
        response_->setEnabled(match_->isChecked());
    };
    connect(send_, &QCheckBox::toggled, this, sync);
    connect(match_, &QCheckBox::toggled, this, sync);
    // Sets the enabled state from the loaded check boxes before any toggle.
    sync();
}

void TcpDialog::accept() {
    // Every field is read, disabled ones included, so CheckTcp sees the whole state.
    TcpFields f{ToStd(server_->text()),  ToStd(port_->text()), send_->isChecked(),
                ToStd(command_->text()), match_->isChecked(),  ToStd(response_->text())};
    // When Passes returns false the dialog stays open and copy_ is unchanged. ApplyTcp and
    // QDialog::accept run only on success, the same order every accept() here keeps.
    if (!Passes(this, CheckTcp(f))) return;
    ApplyTcp(copy_, type_, f);
    QDialog::accept();
}

// ---- Http/Https ----

HttpDialog::HttpDialog(QWidget* parent, NodeConfig& copy, const std::string& root)
    : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("Http/Https"));
    const HttpFields f = HttpInitial(copy, root);
    QFormLayout* form = SetupForm(this);
    // One edit holds host, optional port and path together under the combined key, and the rules
    // receive that whole text as f.url.
    url_ = FieldEdit(this, "ParamServer+Param2", f.url);
    url_->setMinimumWidth(UrlFieldWidth(url_));
    form->addRow(tr("&URL: http(s)://"), url_);
    form->addRow(
        NoteLabel(this, tr("A port other than the default HTTP port 80 is appended to the "
                           "host name after a colon, for instance: intranet:8080/status")));
    verify_ = CheckField(this, tr("Re&quire server verification (https) for this site"),
                         "ParamByteCodes4", f.verifyServer);
    form->addRow(verify_);
    // Both radios share byte-code position 0 with values 0 and 1. mustContain decides which one
    // starts checked.
    available_ = RadioField(this, tr("&Check for availability only"), "ParamByteCodes0=0");
    contains_ =
        RadioField(this, tr("&Page must contain the following string (not case sensitive):"),
                   "ParamByteCodes0=1");
    GroupRadios(this, {available_, contains_});
    (f.mustContain ? contains_ : available_)->setChecked(true);
    form->addRow(available_);
    form->addRow(contains_);
    match_ = MatchArea(this, "Param3", f.match);
    form->addRow(match_);
    siteAuth_ = CheckField(this, tr("Use website authentication"), "ParamByteCodes1", f.siteAuth);
    form->addRow(siteAuth_);
    login_ = FieldEdit(this, "ParamLogin", f.login);
    form->addRow(tr("&Account:"), login_);
    password_ = PasswordEdit(this, "ParamPassword", f.password);
    form->addRow(tr("Pass&word:"), password_);
    static const char* const keys[5] = {"ParamByteCodes2", "Param4", "ParamByteCodes3", "Param5",
                                        "Param6"};
    // Http's proxy rows sit at byte codes 2 and 3 and at Param4 to Param6.
    AddProxy(this, form, proxy_, f.proxy, keys);
    FinishSetup(this);
    // Only contains_'s toggled signal is connected. Choosing available_ in the grouped pair
    // unchecks contains_, which fires that signal too.
    auto sync = [this] {
        match_->setEnabled(contains_->isChecked());
        login_->setEnabled(siteAuth_->isChecked());
        password_->setEnabled(siteAuth_->isChecked());
    };
    connect(contains_, &QRadioButton::toggled, this, sync);
    connect(siteAuth_, &QCheckBox::toggled, this, sync);
    sync();
}

void HttpDialog::accept() {
    HttpFields f;
    f.url = ToStd(url_->text());
    f.verifyServer = verify_->isChecked();
    f.mustContain = contains_->isChecked();
    // The match text comes from the multi-line area through AreaText, not from a line edit.
    f.match = AreaText(match_);
    f.siteAuth = siteAuth_->isChecked();
    f.login = ToStd(login_->text());
    f.password = ToStd(password_->text());
    f.proxy = proxy_.fields();
    if (!Passes(this, CheckHttp(f))) return;
    ApplyHttp(copy_, f);
    QDialog::accept();
}

// ---- Ftp ----

FtpDialog::FtpDialog(QWidget* parent, NodeConfig& copy, const std::string& root)
    : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("Ftp"));
    const FtpFields f = FtpInitial(copy, root);
    QFormLayout* form = SetupForm(this);
    // Ftp spreads its URL over ParamServer and Param1. Its proxy uses byte codes 1 and 2 and
    // Param2 to Param4, so the keys differ from Http's for the same rows.
    url_ = FieldEdit(this, "ParamServer+Param1", f.url);
    url_->setMinimumWidth(UrlFieldWidth(url_));
    form->addRow(tr("&URL: ftp://"), url_);
    form->addRow(NoteLabel(this, tr("A port other than the default FTP port 21 is appended to the "
                                    "host name after a colon, for instance: files:2121/pub")));
    siteAuth_ = CheckField(this, tr("Use ftp site authentication"), "ParamByteCodes0", f.siteAuth);
    form->addRow(siteAuth_);
    login_ = FieldEdit(this, "ParamLogin", f.login);
    form->addRow(tr("&Account:"), login_);
    password_ = PasswordEdit(this, "ParamPassword", f.password);
    form->addRow(tr("Pass&word:"), password_);
    static const char* const keys[5] = {"ParamByteCodes1", "Param2", "ParamByteCodes2", "Param3",
                                        "Param4"};
    AddProxy(this, form, proxy_, f.proxy, keys);
    FinishSetup(this);
    // The proxy rows have their own sync inside AddProxy; this one only covers site
    // authentication.
    auto sync = [this] {
        login_->setEnabled(siteAuth_->isChecked());
        password_->setEnabled(siteAuth_->isChecked());
    };
    connect(siteAuth_, &QCheckBox::toggled, this, sync);
    sync();
}

void FtpDialog::accept() {
    // The order must match FtpFields: url, siteAuth, login, password, proxy.
    FtpFields f{ToStd(url_->text()), siteAuth_->isChecked(), ToStd(login_->text()),
                ToStd(password_->text()), proxy_.fields()};
    if (!Passes(this, CheckFtp(f))) return;
    ApplyFtp(copy_, f);
    QDialog::accept();
}

// ---- remote shell ----

RshDialog::RshDialog(QWidget* parent, NodeConfig& copy, const std::string& root)
    : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("UNIX Shell Script"));
    const RshFields f = RshInitial(copy, root);
    QFormLayout* form = SetupForm(this);
    form->addRow(
        NoteLabel(this, tr("This check runs a command on a remote host running the RSH sevice")));
    host_ = FieldEdit(this, "ParamServer", f.host);
    form->addRow(tr("Remote &host:"), host_);
    user_ = FieldEdit(this, "ParamLogin", f.user);
    form->addRow(tr("RSH &Username:"), user_);
    command_ = FieldEdit(this, "Param1", f.command);
    form->addRow(tr("RSH &Command:"), command_);
    // The timeout is plain text. It reaches CheckRsh unparsed, as the string in f.timeout.
    timeout_ = FieldEdit(this, "Param3", f.timeout);
    auto* ms = new QHBoxLayout;
    ms->addWidget(timeout_);
    ms->addWidget(new QLabel(tr("milliseconds"), this));
    form->addRow(tr("Script timeout:"), ms);
    match_ = FieldEdit(this, "Param2", f.match);
    auto* any = new QHBoxLayout;
    // Stretch 1 lets the match edit take the row's spare width beside the hint label.
    any->addWidget(match_, 1);
    any->addWidget(new QLabel(tr("('*' means: any string)"), this));
    auto* matchLabel = new QLabel(tr("&Match following string:"), this);
    // The row uses its own QLabel, so the buddy is set by hand for the &M mnemonic to focus
    // match_.
    matchLabel->setBuddy(match_);
    form->addRow(matchLabel, any);
    // Unlike the other dialogs' radios, these keys carry no index after ParamByteCodes.
    success_ =
        RadioField(this, tr("Consider as &Success if stdout matches string"), "ParamByteCodes=0");
    error_ =
        RadioField(this, tr("Consider as &Error if stdout matches string"), "ParamByteCodes=1");
    GroupRadios(this, {success_, error_});
    (f.errorOnMatch ? error_ : success_)->setChecked(true);
    form->addRow(success_);
    form->addRow(error_);
    // No sync here: every field stays enabled whichever radio is chosen.
    FinishSetup(this);
}

void RshDialog::accept() {
    RshFields f{ToStd(host_->text()),    ToStd(user_->text()),  ToStd(command_->text()),
                ToStd(timeout_->text()), ToStd(match_->text()), error_->isChecked()};
    if (!Passes(this, CheckRsh(f))) return;
    ApplyRsh(copy_, f);
    QDialog::accept();
}

// ---- databases ----

OdbcDialog::OdbcDialog(QWidget* parent, NodeConfig& copy, int32_t type, const QString& caption,
                       const std::string& root)
    : QDialog(parent), copy_(copy), type_(type) {
    // The caption comes from the table, so ODBC and MS SQL each get their own title.
    setWindowTitle(caption);
    const OdbcFields f = OdbcInitial(copy, type, root);
    QFormLayout* form = SetupForm(this);
    form->addRow(NoteLabel(this, tr("Connect to Database")));
    dsn_ = FieldEdit(this, "ParamServer", f.dsn);
    form->addRow(tr("ODBC DSN Name:"), dsn_);
    login_ = FieldEdit(this, "ParamLogin", f.login);
    form->addRow(tr("&Username/Login:"), login_);
    password_ = PasswordEdit(this, "ParamPassword", f.password);
    form->addRow(tr("&Password:"), password_);
    form->addRow(NoteLabel(this, tr("ODBC DSN Name must be defined on the server where Orvanta "
                                    "Wardline service is running.")));
    FinishSetup(this);
}

void OdbcDialog::accept() {
    OdbcFields f{ToStd(dsn_->text()), ToStd(login_->text()), ToStd(password_->text())};
    if (!Passes(this, CheckOdbc(f))) return;
    ApplyOdbc(copy_, type_, f);
    QDialog::accept();
}

OracleDialog::OracleDialog(QWidget* parent, NodeConfig& copy, const std::string& root)
    : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("Oracle"));
    const OracleFields f = OracleInitial(copy, root);
    QFormLayout* form = SetupForm(this);
    form->addRow(NoteLabel(this, tr("Connect to Database through SQLNet")));
    server_ = FieldEdit(this, "ParamServer", f.server);
    form->addRow(tr("&Server (TNS Name):"), server_);
    // Both radios share byte-code position 0: 0 for TnsPing, 1 for logon.
    ping_ = RadioField(this, tr("TnsPing"), "ParamByteCodes0=0");
    logon_ = RadioField(this, tr("Logon to the database"), "ParamByteCodes0=1");
    GroupRadios(this, {ping_, logon_});
    (f.logon ? logon_ : ping_)->setChecked(true);
    form->addRow(ping_);
    form->addRow(logon_);
    login_ = FieldEdit(this, "ParamLogin", f.login);
    form->addRow(tr("Account:"), login_);
    password_ = PasswordEdit(this, "ParamPassword", f.password);
    form->addRow(tr("&Password:"), password_);
    FinishSetup(this);
    // Account and password are enabled only with logon. Choosing TnsPing unchecks logon_ in the
    // group and fires its toggled signal.
    auto sync = [this] {
        login_->setEnabled(logon_->isChecked());
        password_->setEnabled(logon_->isChecked());
    };
    connect(logon_, &QRadioButton::toggled, this, sync);
    sync();
}

void OracleDialog::accept() {
    // Login and password are read even when TnsPing is chosen.
    OracleFields f{ToStd(server_->text()), logon_->isChecked(), ToStd(login_->text()),
                   ToStd(password_->text())};
    if (!Passes(this, CheckOracle(f))) return;
    ApplyOracle(copy_, f);
    QDialog::accept();
}

} // namespace wdl::console
