/*
 * Builds the Options and Notification Setup sheets as tabbed dialogs, and the General, Down Time
 * and Logging pages of the Options sheet. Each page fills its fields from its section of the
 * ConfigStore the first time it is shown. Its check() runs when the user leaves its tab, and its
 * write() runs from the sheet's OK. Pages keep parsed numbers in their own members between check()
 * and write(). Down Time also keeps the whole stored record, so that write() starts from it.
 */
#include "console/ui/options_pages.h"

#include "config/config_store.h"
#include "config/secrets.h"
#include "config/text_clean.h"
#include "config/tree_file.h"
#include "console/core/console_document.h"
#include "console/core/general_page.h"
#include "console/rules/options_rules.h"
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

// ---- the sheet ----

void GlobalPage::ensureLoaded() {
    // The flag is set before load() runs, so any later call returns at once. From then on
    // leavePage() starts calling check() and applyPage() starts calling write() for this page.
    if (loaded_) return;
    loaded_ = true;
    load();
}

void GlobalPage::showEvent(QShowEvent* e) {
    // Loading on show means a tab the user never opened keeps loaded_ false. Its fields are then
    // neither checked nor written.
    ensureLoaded();
    SheetPage::showEvent(e);
}

// The result depends only on whether ParseBoundedInt filled message. The parsed number is handed
// back through value for write() to store.
bool GlobalPage::checkRange(QLineEdit* edit, long lo, long hi, long& value) {
    std::string message;
    ParseBoundedInt(S(edit->text()), lo, hi, value, message);
    return passes(edit, message, QMessageBox::Warning);
}

bool GlobalPage::passes(QWidget* field, const std::string& message, QMessageBox::Icon icon) {
    if (message.empty()) return true;
    UiSeam::get().message(this, Q(message), icon);
    // Focus is set after the message has been shown, so the user is left on the field that failed.
    field->setFocus();
    return false;
}

GlobalSheet::GlobalSheet(QWidget* parent, const QString& caption) : QDialog(parent) {
    setWindowTitle(caption);
    // The tab widget sits above the OK/Cancel row. Pages added later become its tabs, and the tab
    // widget becomes their parent.
    tabs_ = new QTabWidget(this);
    auto* v = new QVBoxLayout(this);
    v->addWidget(tabs_);
    v->addWidget(OkCancel(this));
    GuardPageLeave(tabs_);
    ShowAllTitles(tabs_);
}

void GlobalSheet::addPage(GlobalPage* p, const QString& title) {
    KeepOnOneLine(p);
    tabs_->addTab(p, title);
    // Only the first page added gets the initial focus, on its first field. Later pages are left
    // alone.
    if (tabs_->count() == 1) FocusFirstField(p);
}

GlobalPage* GlobalSheet::page(int i) const {
    return qobject_cast<GlobalPage*>(tabs_->widget(i));
}

void GlobalSheet::accept() {
    // The dialog closes only when ApplyPages succeeds. Otherwise the sheet stays open with the
    // user's edits intact.
    if (ApplyPages(tabs_)) QDialog::accept();
}

// The caller owns the returned sheet; CMainFrame holds it in a unique_ptr for the length of exec.
// All pages share the one store reference.
GlobalSheet* MakeOptionsSheet(QWidget* parent, ConfigStore& store) {
    auto* s = new GlobalSheet(parent, QObject::tr("Options"));
    s->addPage(new CPropPageGlobalGeneral(store), QObject::tr("General"));
    s->addPage(new CPropPageGlobalDownTimes(store), QObject::tr("Down Time"));
    s->addPage(new CPropPageGlobalLogging(store), QObject::tr("Logging"));
    return s;
}

GlobalSheet* MakeNotificationSheet(QWidget* parent, ConfigStore& store) {
    auto* s = new GlobalSheet(parent, QObject::tr("Notification Setup"));
    s->addPage(new CPropPageGlobalSMTP(store), QObject::tr("E-mail"));
    s->addPage(new CPropPageGlobalNetSend(store), QObject::tr("Network Messages"));
    s->addPage(new CPropPageGlobalSms(store), QObject::tr("Sms"));
    s->addPage(new CPropPageGlobalPagerSettings(store), QObject::tr("Pager"));
    return s;
}

// ---- General ----

CPropPageGlobalGeneral::CPropPageGlobalGeneral(ConfigStore& store) : GlobalPage(store) {
    auto* g = new QGroupBox(tr("Default values for new server entries"), this);
    interval = Named(new QLineEdit(g), "Interval");
    errors = Named(new QLineEdit(g), "Errors2Failure");
    mailOffline = Named(new QCheckBox(tr("&Send e-mail when server goes offline"), g),
                        "NotifyMailOffline_Enabled");
    mailOnline = Named(new QCheckBox(tr("S&end e-mail when server goes online"), g),
                       "NotifyMailOnline_Enabled");
    netOffline = Named(new QCheckBox(tr("&Network notification when server goes offline"), g),
                       "NotifyNetworkOffline_Enabled");
    netOnline = Named(new QCheckBox(tr("Net&work notification when server goes online"), g),
                      "NotifyNetworkOnline_Enabled");
    auto* form = new QFormLayout(g);
    auto* every = new QHBoxLayout;
    every->addWidget(interval);
    every->addWidget(new QLabel(tr("seconds (minimum: 5 secs)"), g));
    form->addRow(BuddyLabel(g, tr("&Monitor every:"), interval), every);
    auto* after = new QHBoxLayout;
    after->addWidget(errors);
    after->addWidget(new QLabel(tr("consecutive errors"), g));
    form->addRow(BuddyLabel(g, tr("&Consider failure after:"), errors), after);
    for (QCheckBox* b : {mailOffline, mailOnline, netOffline, netOnline})
        form->addRow(b);
    (new QVBoxLayout(this))->addWidget(g);
}

void CPropPageGlobalGeneral::load() {
    // The default node is read on demand. write() dereferences store_.defaultNode without a test,
    // relying on load() having run first, because applyPage() writes only loaded pages.
    if (!store_.defaultNode) LoadDefaultNode(store_);
    const ConfigNode& d = *store_.defaultNode;
    interval->setText(QString::number(d.Interval));
    errors->setText(QString::number(d.Errors2Failure));
    mailOffline->setChecked(d.NotifyMailOffline.Enabled);
    mailOnline->setChecked(d.NotifyMailOnline.Enabled);
    netOffline->setChecked(d.NotifyNetworkOffline.Enabled);
    netOnline->setChecked(d.NotifyNetworkOnline.Enabled);
}

bool CPropPageGlobalGeneral::check() {
    // The && stops at the first failing field, so at most one message is shown and focus goes to
    // that field.
    return checkRange(interval, kGlobalIntervalMin, kGlobalIntervalMax, interval_) &&
           checkRange(errors, kGlobalErrorsMin, kGlobalErrorsMax, errors_);
}

void CPropPageGlobalGeneral::write() {
    // check() is run again so that interval_ and errors_ hold the numbers parsed from the fields'
    // current text before they go into the node.
    check();
    ConfigNode& d = *store_.defaultNode;
    d.Interval = int32_t(interval_);
    d.Errors2Failure = int32_t(errors_);
    d.NotifyMailOffline.Enabled = mailOffline->isChecked();
    d.NotifyMailOnline.Enabled = mailOnline->isChecked();
    d.NotifyNetworkOffline.Enabled = netOffline->isChecked();
    d.NotifyNetworkOnline.Enabled = netOnline->isChecked();
    WriteNode(store_, d, false);
}

// ---- Down Time ----

CPropPageGlobalDownTimes::CPropPageGlobalDownTimes(ConfigStore& store) : GlobalPage(store) {
    auto* repeat = new QGroupBox(tr("Repeat Interval"), this);
    never = Named(new QRadioButton(tr("&Never"), repeat), "RepeatNever");
    once = Named(new QRadioButton(tr("&Only Once"), repeat), "RepeatOnce");
    weekly = Named(new QRadioButton(tr("&Day of the week..."), repeat), "RepeatWeekly");
    auto* rv = new QVBoxLayout(repeat);
    for (QRadioButton* r : {never, once, weekly})
        rv->addWidget(r);
    daysGroup = new QGroupBox(tr("Day of the week"), this);
    static const char* const names[7] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                         "Friday", "Saturday", "Sunday"};
    const QString labels[7] = {tr("&Monday"), tr("&Tuesday"),  tr("&Wednesday"), tr("T&hursday"),
                               tr("&Friday"), tr("&Saturday"), tr("S&unday")};
    auto* dv = new QVBoxLayout(daysGroup);
    for (int i = 0; i < 7; ++i)
        dv->addWidget(days[i] = Named(new QCheckBox(labels[i], daysGroup), names[i]));
    start = Named(new QTimeEdit(this), "StartDownTime");
    start->setDisplayFormat(QStringLiteral("HH:mm"));
    onLabel = new QLabel(tr("on:"), this);
    date = Named(new QDateEdit(this), "DownDate");
    date->setCalendarPopup(true);
    hours = Named(new QLineEdit(this), "DownTimeHours");
    auto* form = new QFormLayout;
    auto* at = new QHBoxLayout;
    at->addWidget(start);
    at->addWidget(onLabel);
    at->addWidget(date);
    at->addStretch();
    form->addRow(BuddyLabel(this, tr("St&arting at:"), start), at);
    auto* h = new QHBoxLayout;
    h->addWidget(hours);
    h->addWidget(new QLabel(tr("hours"), this));
    form->addRow(BuddyLabel(this, tr("S&ervers will be unavailable for:"), hours), h);
    auto* v = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(repeat);
    top->addWidget(daysGroup);
    v->addLayout(top);
    v->addLayout(form);
    for (QRadioButton* r : {never, once, weekly})
        connect(r, &QRadioButton::toggled, this, [this] { follow(); });
}

void CPropPageGlobalDownTimes::follow() {
    // isNever is true whenever neither Once nor Weekly is checked. For example, with Only Once
    // checked the day boxes are hidden, "on:" and the date are shown, and start and hours are
    // enabled. With Never checked, both the days and the date are hidden and start and hours are
    // disabled.
    const bool isNever = !once->isChecked() && !weekly->isChecked();
    daysGroup->setVisible(weekly->isChecked());
    onLabel->setVisible(once->isChecked());
    date->setVisible(once->isChecked());
    start->setEnabled(!isNever);
    hours->setEnabled(!isNever);
}

void CPropPageGlobalDownTimes::load() {
    // The record read here is kept in data_, and write() later starts from it.
    ReadDownTimes(store_, data_);
    (data_.RepeatInterval == RepeatOnce     ? once
     : data_.RepeatInterval == RepeatWeekly ? weekly
                                            : never)
        ->setChecked(true);
    const int32_t* flags[7] = {&data_.Monday, &data_.Tuesday,  &data_.Wednesday, &data_.Thursday,
                               &data_.Friday, &data_.Saturday, &data_.Sunday};
    for (int i = 0; i < 7; ++i)
        days[i]->setChecked(*flags[i] != 0);
    // Only the time of StartDownTime and the date of DownDate reach the editors.
    const LocalParts t = LocalPartsOf(data_.StartDownTime);
    start->setTime(QTime(t.hour, t.minute, t.second));
    const LocalParts d = LocalPartsOf(data_.DownDate);
    date->setDate(QDate(d.year, d.month, d.day));
    hours->setText(QString::number(data_.DownTimeHours));
    // follow() is called explicitly because setChecked on an already checked radio emits no
    // toggled signal.
    follow();
}

bool CPropPageGlobalDownTimes::check() {
    return checkRange(hours, kDownHoursMin, kDownHoursMax, hours_);
}

void CPropPageGlobalDownTimes::write() {
    check();
    // Copying data_ carries over any DownTimes fields this page does not edit.
    DownTimes out = data_;
    out.RepeatInterval = once->isChecked()     ? RepeatOnce
                         : weekly->isChecked() ? RepeatWeekly
                                               : RepeatNever;
    int32_t* flags[7] = {&out.Monday, &out.Tuesday,  &out.Wednesday, &out.Thursday,
                         &out.Friday, &out.Saturday, &out.Sunday};
    for (int i = 0; i < 7; ++i)
        *flags[i] = days[i]->isChecked() ? 1 : 0;
    const QTime t = start->time();
    // The edited time is applied onto the stored StartDownTime and the edited date onto the stored
    // DownDate, rather than building new values.
    out.StartDownTime = WithTimeOfDay(data_.StartDownTime, t.hour(), t.minute(), t.second());
    const QDate d = date->date();
    out.DownDate = WithDate(data_.DownDate, d.year(), d.month(), d.day());
    out.DownTimeHours = int32_t(hours_);
    WriteDownTimes(store_, out);
}

// ---- Logging ----

CPropPageGlobalLogging::CPropPageGlobalLogging(ConfigStore& store) : GlobalPage(store) {
    enabled = Named(new QCheckBox(tr("&Enable logging"), this), "Enabled");
    path = Named(new QLineEdit(this), "Path");
    // The field refuses text longer than kTextWidth characters.
    path->setMaxLength(int(kTextWidth));
    browse = Named(new QPushButton(tr("..."), this), "Browse");
    auto* sizeGroup = new QGroupBox(tr("Log Size"), this);
    size = Named(new QLineEdit(sizeGroup), "MaxSizeKB");
    backup = Named(new QRadioButton(tr("&Backup the existing logfile and clear it"), sizeGroup),
                   "BackupIfNeeded");
    stop = Named(
        new QRadioButton(tr("&Do not log events until event log is cleared manually"), sizeGroup),
        "DoNotLog");
    auto* sv = new QFormLayout(sizeGroup);
    auto* sz = new QHBoxLayout;
    sz->addWidget(size);
    sz->addWidget(new QLabel(tr("KB"), sizeGroup));
    sv->addRow(BuddyLabel(sizeGroup, tr("&Maximum Log Size:"), size), sz);
    sv->addRow(new QLabel(tr("When maximum log size is reached:"), sizeGroup));
    sv->addRow(backup);
    sv->addRow(stop);
    auto* form = new QFormLayout(this);
    form->addRow(enabled);
    auto* p = new QHBoxLayout;
    p->addWidget(path, 1);
    p->addWidget(browse);
    form->addRow(BuddyLabel(this, tr("&Path:"), path), p);
    form->addRow(sizeGroup);
    connect(enabled, &QCheckBox::toggled, this, [this] { follow(); });
    connect(browse, &QPushButton::clicked, this, [this] { choose(); });
}

void CPropPageGlobalLogging::follow() {
    // An explicit initializer_list is needed because the braced list mixes line edit, button and
    // radio pointer types, which a range-for cannot deduce a common type for.
    for (QWidget* w : std::initializer_list<QWidget*>{path, browse, size, backup, stop})
        w->setEnabled(enabled->isChecked());
}

void CPropPageGlobalLogging::choose() {
    FileDialogSetup setup;
    setup.title = tr("Select Export Directory");
    // The field text passes through BrowseStart to choose the folder the dialog opens in. Only a
    // non-empty result replaces the field, so Cancel leaves the path as it was.
    setup.directory = Q(BrowseStart(S(path->text())));
    setup.pickDirectory = true;
    const QString chosen = UiSeam::get().openFile(this, setup);
    if (!chosen.isEmpty()) path->setText(Q(BrowseResult(S(chosen))));
}

void CPropPageGlobalLogging::load() {
    FileLogSettings s;
    ReadFileLog(store_, s);
    enabled->setChecked(s.Enabled != 0);
    path->setText(Q(s.Path));
    // The field shows ShownLogSize of the stored value, while write() stores the parsed size_ as
    // typed.
    size->setText(QString::number(ShownLogSize(s.MaxSizeKB)));
    (s.BackupIfNeeded ? backup : stop)->setChecked(true);
    follow();
}

bool CPropPageGlobalLogging::check() {
    if (!checkRange(size, kLogSizeMin, kLogSizeMax, size_)) return false;
    // The path check runs only after the size passes. It gets the enabled state along with the
    // path taken through Line, and a failure is shown with the Critical icon instead of Warning.
    return passes(path, CheckLogPath(enabled->isChecked(), Line(path)), QMessageBox::Critical);
}

void CPropPageGlobalLogging::write() {
    check();
    FileLogSettings s;
    s.Enabled = enabled->isChecked() ? 1 : 0;
    // The path is stored through the same Line call that check() validated.
    s.Path = Line(path);
    s.MaxSizeKB = int32_t(size_);
    s.BackupIfNeeded = backup->isChecked() ? 1 : 0;
    WriteFileLog(store_, s);
}

} // namespace wdl::console
