// The pages of the Notification Setup sheet, the SMTP log-on dialog and the
// message format dialog.
#include "console/ui/options_pages.h"

#include "config/config_store.h"
#include "config/secrets.h"
#include "config/text_clean.h"
#include "config/tree_file.h"
#include "console/core/console_document.h"
#include "console/core/general_page.h"
#include "console/rules/options_rules.h"
#include "console/ui/try_run.h"
#include "console/ui/ui_seam.h"
#include "console/ui/widget_text.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace wdl::console {

namespace {

// Time limit for the test-mail run passed to RunTry: 120000 ms, which is two minutes.
constexpr int kTestMailLimitMs = 120000;

// The edit, "&Add", the list (several entries selectable) and "&Remove";
// `accept` decides what an added text gets.
QGroupBox* RecipientGroup(QWidget* page, const QString& caption, const QString& label,
                          RecipientWidgets& w, std::function<bool(const std::string&)> accept) {
    auto* g = new QGroupBox(caption, page);
    w.edit = Named(new QLineEdit(g), "RecipientEdit");
    w.add = Named(new QPushButton(QObject::tr("&Add"), g), "Add");
    w.list = Named(new QListWidget(g), "DefaultRecipients");
    w.list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    w.remove = Named(new QPushButton(QObject::tr("&Remove"), g), "Remove");
    auto* l = new QLabel(label, g);
    l->setBuddy(w.edit);
    auto* grid = new QVBoxLayout(g);
    auto* row = new QHBoxLayout;
    row->addWidget(l);
    row->addWidget(w.edit, 1);
    row->addWidget(w.add);
    grid->addLayout(row);
    auto* row2 = new QHBoxLayout;
    row2->addWidget(w.list, 1);
    row2->addWidget(w.remove, 0, Qt::AlignTop);
    grid->addLayout(row2);
    QListWidget* list = w.list;
    QLineEdit* edit = w.edit;
    // The lambda captures the widget pointers and accept by value, so it does not depend on w
    // staying alive. Text is cleaned before accept sees it, and only a true result appends it. The
    // edit is not cleared afterwards.
    QObject::connect(w.add, &QPushButton::clicked, page, [list, edit, accept] {
        const std::string text = CleanText(S(edit->text()));
        if (!accept(text)) return;
        list->addItem(Q(text));
    });
    QObject::connect(w.remove, &QPushButton::clicked, page, [list] {
        // selectedItems returns a copy of the list, so deleting items while looping over it is
        // allowed. Deleting an item also removes it from the widget.
        for (QListWidgetItem* i : list->selectedItems())
            delete i;
    });
    return g;
}

void FillList(QListWidget* list, const std::string& text) {
    // Replaces the whole list with the entries SplitRecipients finds in the stored text.
    list->clear();
    for (const std::string& e : SplitRecipients(text))
        list->addItem(Q(e));
}

// The entries are joined in the list's current order; on the sorted e-mail list, that is
// alphabetical.
std::string JoinList(const QListWidget* list) {
    std::vector<std::string> entries;
    for (int i = 0; i < list->count(); ++i)
        entries.push_back(S(list->item(i)->text()));
    return JoinRecipients(entries);
}

QPushButton* FormatButton(QWidget* page, ConfigStore& store, FormatKind kind) {
    auto* b = Named(new QPushButton(QObject::tr("&Format Message..."), page), "FormatMessage");
    // A new dialog is built on each click and run modally through the seam. It reads and writes
    // its template in the store itself, separately from the page's write. The store is captured by
    // reference, so it must outlive the page.
    QObject::connect(b, &QPushButton::clicked, page, [page, &store, kind] {
        CMessageFormatDialog d(page, store, kind);
        UiSeam::get().exec(d);
    });
    return b;
}

} // namespace

// ---- E-mail ----

CPropPageGlobalSMTP::CPropPageGlobalSMTP(ConfigStore& store) : GlobalPage(store) {
    auto* out = new QGroupBox(tr("Outgoing Mail Server"), this);
    server = Named(new QLineEdit(out), "Server");
    logonRequired =
        Named(new QCheckBox(tr("&My server requires authentication"), out), "LogonRequired");
    settings = Named(new QPushButton(tr("Settings..."), out), "Settings");
    tlsMode = Named(new QComboBox(out), "TlsMode");
    // The item order is the stored TlsMode value: None is 0 and "TLS from the first byte" is 3.
    tlsMode->addItems({tr("None"), tr("STARTTLS when offered"), tr("STARTTLS required"),
                       tr("TLS from the first byte")});
    tlsVerify = Named(new QCheckBox(tr("&Verify the server's certificate"), out), "TlsVerify");
    auto* of = new QFormLayout(out);
    of->addRow(tr("&SMTP Server:"), server);
    auto* auth = new QHBoxLayout;
    auth->addWidget(logonRequired);
    auth->addWidget(settings);
    of->addRow(auth);
    of->addRow(tr("Encr&yption:"), tlsMode);
    of->addRow(tlsVerify);
    auto* msg = new QGroupBox(tr("E-mail message"), this);
    sender = Named(new QLineEdit(msg), "SenderEmail");
    senderName = Named(new QLineEdit(msg), "SenderDisplayName");
    format = FormatButton(this, store_, FormatKind::Email);
    auto* mf = new QFormLayout(msg);
    mf->addRow(tr("&Sender (e-mail):"), sender);
    mf->addRow(tr("Sender (&Display Name):"), senderName);
    mf->addRow(format);
    QWidget* page = this;
    // An Invalid result shows the message and rejects the entry. Any other result except Add
    // rejects it silently.
    auto* list = RecipientGroup(this, tr("Global E-mail Recipient List"), tr("E-&mail address:"),
                                recipients, [page](const std::string& text) {
                                    const AddCheck c = CheckMailRecipient(text);
                                    if (c == AddCheck::Invalid)
                                        UiSeam::get().message(page, Q(kInvalidEmailPage),
                                                              QMessageBox::NoIcon);
                                    return c == AddCheck::Add;
                                });
    // Sorting keeps the list alphabetical, and JoinList saves it in that order.
    recipients.list->setSortingEnabled(true);
    sendTest = Named(new QPushButton(tr("Send &Test Message"), this), "SendTestMessage");
    connect(sendTest, &QPushButton::clicked, this, &CPropPageGlobalSMTP::sendTestMessage);
    auto* v = new QVBoxLayout(this);
    v->addWidget(out);
    v->addWidget(msg);
    v->addWidget(list);
    v->addWidget(sendTest, 0, Qt::AlignRight);
    // The Settings button follows the checkbox live. load also sets it directly, because
    // setChecked with an unchanged value emits no toggled signal.
    connect(logonRequired, &QCheckBox::toggled, settings, &QWidget::setEnabled);
    connect(settings, &QPushButton::clicked, this, [this] {
        // The logon dialog edits data_, not the store. Its changes reach the store only through
        // write, but sendTestMessage uses them right away.
        SmtpLogonDialog d(this, data_, store_.root);
        UiSeam::get().exec(d);
    });
}

void CPropPageGlobalSMTP::load() {
    // data_ also keeps the fields that have no widget on this page (login, password, SPA), so
    // write can carry them over.
    ReadSmtp(store_, data_);
    server->setText(Q(data_.Server));
    logonRequired->setChecked(data_.LogonRequired != 0);
    settings->setEnabled(data_.LogonRequired != 0);
    // An out-of-range stored mode is shown clamped; for example, 7 shows as the last entry and is
    // written back as 3.
    tlsMode->setCurrentIndex(std::clamp(data_.TlsMode, 0, 3));
    tlsVerify->setChecked(data_.TlsVerify != 0);
    sender->setText(Q(data_.SenderEmail));
    senderName->setText(Q(data_.SenderDisplayName));
    FillList(recipients.list, data_.DefaultRecipients);
}

bool CPropPageGlobalSMTP::check() {
    // Only the sender address is validated before writing.
    return passes(sender, CheckSender(Line(sender), SenderKind::Email), QMessageBox::NoIcon);
}

void CPropPageGlobalSMTP::write() {
    // Starting from data_ keeps the logon fields, whether unchanged or edited in the logon dialog.
    SmtpSettings s = data_;
    s.Server = Line(server);
    s.LogonRequired = logonRequired->isChecked() ? 1 : 0;
    s.TlsMode = tlsMode->currentIndex();
    s.TlsVerify = tlsVerify->isChecked() ? 1 : 0;
    s.SenderEmail = Line(sender);
    s.SenderDisplayName = Line(senderName);
    s.DefaultRecipients = JoinList(recipients.list);
    WriteSmtp(store_, s);
}

void CPropPageGlobalSMTP::sendTestMessage() {
    // The test uses the page's current, unsaved values plus the logon data in data_, sent as
    // key=value lines. Nothing is written to the store.
    if (recipients.list->count() == 0) {
        UiSeam::get().message(this, tr("Add a recipient to the list first"), QMessageBox::Warning);
        return;
    }
    QStringList input = {
        QStringLiteral("Server=") + Q(Line(server)),
        QStringLiteral("Login=") + Q(data_.Login),
        QStringLiteral("Password=") + Q(data_.Password),
        QStringLiteral("LogonRequired=") + (logonRequired->isChecked() ? "1" : "0"),
        QStringLiteral("TlsMode=") + QString::number(tlsMode->currentIndex()),
        QStringLiteral("TlsVerify=") + (tlsVerify->isChecked() ? "1" : "0"),
        QStringLiteral("SenderEmail=") + Q(Line(sender)),
        QStringLiteral("SenderDisplayName=") + Q(Line(senderName)),
    };
    // The port line is left out when smtpPort is zero or negative.
    if (smtpPort > 0) input << QStringLiteral("SmtpPort=") + QString::number(smtpPort);
    // One To= line per recipient, in list order.
    for (int i = 0; i < recipients.list->count(); ++i)
        input << QStringLiteral("To=") + recipients.list->item(i)->text();
    const TryResult r = RunTry(this, QStringLiteral("mail"), input, kTestMailLimitMs);
    // A cancelled run shows nothing; any result other than Passed is shown as a warning.
    if (r.kind == TryResult::Cancelled) return;
    UiSeam::get().message(this, r.text,
                          r.kind == TryResult::Passed ? QMessageBox::Information
                                                      : QMessageBox::Warning);
}

SmtpLogonDialog::SmtpLogonDialog(QWidget* parent, SmtpSettings& data, const std::string& root)
    : QDialog(parent), data_(data) {
    setWindowTitle(tr("SMTP Log on"));
    account = Named(new QLineEdit(Q(data.Login), this), "Login");
    password = Named(new QLineEdit(Q(data.Password), this), "Password");
    password->setEchoMode(QLineEdit::Password);
    passwordNote = Named(new QLabel(QString::fromLatin1(kKeyUnreadableText), this), "PasswordNote");
    passwordNote->setWordWrap(true);
    // Without the key a typed password could only be stored empty.
    const bool changeable = SecretKeyReadable(root);
    password->setEnabled(changeable);
    // The note explaining the unreadable key appears only when the password field is disabled.
    passwordNote->setVisible(!changeable);
    spa = Named(new QCheckBox(tr("Log on using &Secure Password Authentication"), this),
                "SpaAuthentication");
    spa->setChecked(data.SpaAuthentication != 0);
    auto* form = new QFormLayout(this);
    form->addRow(tr("Account name:"), account);
    form->addRow(tr("Password:"), password);
    form->addRow(passwordNote);
    form->addRow(spa);
    form->addRow(OkCancel(this));
    KeepOnOneLine(this);
}

void SmtpLogonDialog::accept() {
    const std::string login = Line(account);
    // An empty account name keeps the dialog open.
    if (login.empty()) {
        UiSeam::get().message(this, tr("Account name is required"), QMessageBox::Warning);
        return;
    }
    data_.Login = login;
    // The password is copied only when the field is editable, so with an unreadable key the stored
    // password stays as it was.
    if (password->isEnabled()) data_.Password = Line(password);
    data_.SpaAuthentication = spa->isChecked() ? 1 : 0;
    QDialog::accept();
}

// ---- Network Messages ----

CPropPageGlobalNetSend::CPropPageGlobalNetSend(ConfigStore& store) : GlobalPage(store) {
    auto* g = new QGroupBox(tr("Message Format"), this);
    format = FormatButton(this, store_, FormatKind::Network);
    auto* gv = new QHBoxLayout(g);
    gv->addWidget(new QLabel(tr("Change the format of the message:"), g));
    gv->addWidget(format);
    auto* list = RecipientGroup(this, tr("Global Network Recipient List"), tr("&NetBIOS name:"),
                                recipients, [](const std::string&) { return true; });
    auto* v = new QVBoxLayout(this);
    v->addWidget(g);
    v->addWidget(list);
}

void CPropPageGlobalNetSend::load() {
    NetSendSettings s;
    ReadNetSend(store_, s);
    FillList(recipients.list, s.DefaultRecipients);
}

void CPropPageGlobalNetSend::write() {
    // A fresh NetSendSettings is written, so only DefaultRecipients comes from the page.
    NetSendSettings s;
    s.DefaultRecipients = JoinList(recipients.list);
    WriteNetSend(store_, s);
}

// ---- Sms ----

CPropPageGlobalSms::CPropPageGlobalSms(ConfigStore& store) : GlobalPage(store) {
    auto* note1 = new QLabel(
        tr("Orvanta Wardline only supports third-party SMS services, accepting SMTP e-mail and "
           "forwarding them to the appropriate SMS recipient."),
        this);
    auto* note2 = new QLabel(tr("'Email notification' and 'SMS Notification' share the same SMTP "
                                "server; you must specify the SMTP server in the 'Email' tab of "
                                "the 'Notification Setup' dialog."),
                             this);
    note1->setWordWrap(true);
    note2->setWordWrap(true);
    auto* msg = new QGroupBox(tr("SMS message"), this);
    sender = Named(new QLineEdit(msg), "SenderEmail");
    senderName = Named(new QLineEdit(msg), "SenderDisplayName");
    format = FormatButton(this, store_, FormatKind::Sms);
    auto* mf = new QFormLayout(msg);
    mf->addRow(tr("&Sender (e-mail):"), sender);
    mf->addRow(tr("Sender (&Display Name):"), senderName);
    mf->addRow(format);
    auto* list =
        RecipientGroup(this, tr("Global SMS Recipient List"), tr("&SMS recipient (e-mail):"),
                       recipients, [](const std::string&) { return true; });
    auto* v = new QVBoxLayout(this);
    v->addWidget(note1);
    v->addWidget(note2);
    v->addWidget(msg);
    v->addWidget(list);
}

void CPropPageGlobalSms::load() {
    SmsSettings s;
    ReadSms(store_, s);
    sender->setText(Q(s.SenderEmail));
    senderName->setText(Q(s.SenderDisplayName));
    FillList(recipients.list, s.DefaultRecipients);
}

bool CPropPageGlobalSms::check() {
    // Uses the same sender validation as the e-mail page, with the SMS kind.
    return passes(sender, CheckSender(Line(sender), SenderKind::Sms), QMessageBox::NoIcon);
}

void CPropPageGlobalSms::write() {
    // Starts from a default SmsSettings, so only the sender fields and recipients come from the
    // page.
    SmsSettings s;
    s.SenderEmail = Line(sender);
    s.SenderDisplayName = Line(senderName);
    s.DefaultRecipients = JoinList(recipients.list);
    WriteSms(store_, s);
}

// ---- Pager ----

CPropPageGlobalPagerSettings::CPropPageGlobalPagerSettings(ConfigStore& store) : GlobalPage(store) {
    // The combos are editable but use NoInsert, so typed text is not added to the list.
    // currentText still returns it, so write picks up typed values such as a port outside COM1 to
    // COM8.
    auto editable = [this](const char* name, const QStringList& items) {
        auto* c = Named(new QComboBox(this), name);
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->addItems(items);
        return c;
    };
    port = editable("Port", {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8"});
    device = Named(new QLabel(this), "Device");
    baud = editable("BaudRate",
                    {"1200", "2400", "4800", "9600", "14400", "19200", "38400", "57600", "115200"});
    hwFlow = editable("HwFlowControl", {"None", "CTSRTS"});
    swFlow = editable("SwFlowControl", {"None", "XOn/XOff"});
    tone = Named(new QRadioButton(tr("Tone"), this), "Tone");
    pulse = Named(new QRadioButton(tr("Pulse"), this), "Pulse");
    prefix = Named(new QLineEdit(this), "DialPrefix");
    dialString = Named(new QLineEdit(this), "DialString");
    // Both dial fields are capped at kTextWidth characters.
    for (QLineEdit* e : {prefix, dialString})
        e->setMaxLength(int(kTextWidth));
    auto* form = new QFormLayout(this);
    form->addRow(new QLabel(tr("Modem settings"), this));
    form->addRow(tr("Port:"), port);
    form->addRow(QString(), device);
    form->addRow(tr("Baudrate:"), baud);
    form->addRow(tr("Hardware Flow Control:"), hwFlow);
    form->addRow(tr("Software Flow Control:"), swFlow);
    form->addRow(new QLabel(tr("Dial properties"), this));
    auto* tp = new QHBoxLayout;
    tp->addWidget(tone);
    tp->addWidget(pulse);
    form->addRow(tr("Tone/Pulse:"), tp);
    form->addRow(tr("Dial prefix:"), prefix);
    form->addRow(tr("Default dial string:"), dialString);
    // The device label follows the port text as it is typed or chosen.
    connect(port, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        const int32_t n = PortNumber(S(text));
        device->setText(Q(SerialDevice(n, SerialPortMapping(n))));
    });
}

void CPropPageGlobalPagerSettings::load() {
    PagerSettings s;
    ReadPager(store_, s);
    port->setCurrentText(Q(PortText(s.Port)));
    // load sets the device label directly instead of relying on the text-change signal.
    device->setText(Q(SerialDevice(s.Port, SerialPortMapping(s.Port))));
    baud->setCurrentText(QString::number(s.BaudRate));
    // A stored value of 1 shows CTSRTS; any other value shows None. Software flow control follows
    // the same rule.
    hwFlow->setCurrentText(s.HwFlowControl == 1 ? QStringLiteral("CTSRTS")
                                                : QStringLiteral("None"));
    swFlow->setCurrentText(s.SwFlowControl == 1 ? QStringLiteral("XOn/XOff")
                                                : QStringLiteral("None"));
    (s.Pulse ? pulse : tone)->setChecked(true);
    prefix->setText(Q(s.DialPrefix));
    dialString->setText(Q(s.DialString));
}

void CPropPageGlobalPagerSettings::write() {
    PagerSettings s;
    s.Port = PortNumber(S(port->currentText()));
    // The baud text goes through the same PortNumber parse as the port text.
    s.BaudRate = PortNumber(S(baud->currentText()));
    // Only the exact texts "CTSRTS" and "XOn/XOff" write 1; anything else typed writes 0.
    s.HwFlowControl = hwFlow->currentText() == QStringLiteral("CTSRTS") ? 1 : 0;
    s.SwFlowControl = swFlow->currentText() == QStringLiteral("XOn/XOff") ? 1 : 0;
    s.Pulse = pulse->isChecked() ? 1 : 0;
    s.DialPrefix = Line(prefix);
    s.DialString = Line(dialString);
    WritePager(store_, s);
}

// ---- Message Format ----

CMessageFormatDialog::CMessageFormatDialog(QWidget* parent, ConfigStore& store, FormatKind kind)
    : QDialog(parent), store_(store), kind_(kind) {
    setWindowTitle(tr("Message Format"));
    // Any kind other than Email or Sms gets the NetBIOS caption.
    const QString caption = kind == FormatKind::Email ? tr("E-mail message format")
                            : kind == FormatKind::Sms ? tr("SMS message format")
                                                      : tr("NetBIOS message format");
    auto* g = new QGroupBox(caption, this);
    subject = Named(new QLineEdit(g), "Subject");
    subject->setMaxLength(int(kSubjectWidth));
    // Room for the default subject with its variables.
    subject->setMinimumWidth(subject->fontMetrics().averageCharWidth() * 60);
    message = Named(new QPlainTextEdit(g), "Message");
    // Tab moves focus rather than inserting a tab character.
    message->setTabChangesFocus(true);
    plain = Named(new QRadioButton(tr("Plain Text"), g), "PlainText");
    html = Named(new QRadioButton(tr("Rich Text (HTML)"), g), "HtmlFormat");
    auto* form = new QFormLayout(g);
    form->addRow(tr("Subject:"), subject);
    form->addRow(tr("Message:"), message);
    auto* f = new QHBoxLayout;
    f->addWidget(plain);
    f->addWidget(html);
    form->addRow(tr("Format:"), f);
    auto* v = new QVBoxLayout(this);
    v->addWidget(g);
    v->addWidget(OkCancel(this));
    KeepOnOneLine(this);

    // The network template has only a message, so the subject is disabled and the format is fixed
    // to plain text.
    if (kind == FormatKind::Network) {
        NetSendTemplate t;
        ReadNetSendTemplate(store_, t);
        // Converted with BarsToBreaks for editing; accept converts back with BreaksToBars.
        message->setPlainText(Q(BarsToBreaks(t.Message)));
        subject->setEnabled(false);
        plain->setChecked(true);
        plain->setEnabled(false);
        html->setEnabled(false);
        return;
    }
    MessageTemplate t;
    ReadTemplate(store_, kind == FormatKind::Sms ? TemplateKind::Sms : TemplateKind::Email, t);
    subject->setText(Q(t.Subject));
    message->setPlainText(Q(BarsToBreaks(t.Message)));
    (kind == FormatKind::Email && t.HtmlFormat ? html : plain)->setChecked(true);
    if (kind == FormatKind::Sms) {
        plain->setEnabled(false);
        html->setEnabled(false);
    }
}

void CMessageFormatDialog::accept() {
    // The cut to kMessageWidth happens after conversion, so the width counts the stored form.
    const std::string text = CutToWidth(BreaksToBars(S(message->toPlainText())), kMessageWidth);
    if (kind_ == FormatKind::Network) {
        NetSendTemplate t;
        t.Message = text;
        WriteNetSendTemplate(store_, t);
    } else {
        MessageTemplate t;
        // The subject is limited to kSubjectWidth; the network branch never reads it.
        t.Subject = Line(subject, kSubjectWidth);
        t.Message = text;
        // HTML is saved only for e-mail; SMS always stores 0.
        t.HtmlFormat = kind_ == FormatKind::Email && html->isChecked() ? 1 : 0;
        // OK writes straight to the store, not through the owning page's write, so the template is
        // saved even if the sheet is later cancelled.
        WriteTemplate(store_, kind_ == FormatKind::Sms ? TemplateKind::Sms : TemplateKind::Email,
                      t);
    }
    QDialog::accept();
}

} // namespace wdl::console
