/*
 * Builds the console's Qt dialogs and the item property sheet, handing the field texts to core
 * helpers such as CheckGeneralPage, CheckPing and ApplyGeneralPage, which hold the rules. An
 * ItemSheet holds the General page plus pages from registered factories. Leaving a page, or
 * pressing OK, asks the current page's leavePage, and only after that passes does OK call
 * applyPage on every page. The General page edits a NodeConfig copy of the node: choosing a
 * monitor runs that entry's setup dialog from SetupDialogs on the copy, with an optional notice
 * whose suppression is kept in the preferences file. Modal runs and messages go through
 * UiSeam::get().
 */
#include "console/ui/dialogs.h"

#include "console/core/console_document.h"
#include "console/ui/setup_registry.h"
#include "console/ui/ui_seam.h"
#include "console/ui/widget_text.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace wdl::console {

// The buttons end the dialog through the virtual accept and reject, so a dialog that overrides
// accept (ItemSheet, PingDialog) gets its own checks on Ok.
QDialogButtonBox* OkCancel(QDialog* d) {
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

// Used where the form row's field is a layout rather than a widget; QFormLayout only sets the
// buddy itself for a widget field, so the label's & mnemonic would otherwise move focus nowhere.
QLabel* BuddyLabel(QWidget* parent, const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

std::string PreferencesFile() {
    // The per-user generic config directory joined with a fixed subpath; an empty writableLocation
    // would leave a path starting at "/".
    return S(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
           "/orvanta/wrdprefs.ini";
}

// ---- folder dialog ----

FolderDialog::FolderDialog(QWidget* parent, const QString& caption, const QString& name)
    : QDialog(parent) {
    setWindowTitle(caption);
    auto* form = new QFormLayout;
    edit_ = new QLineEdit(name, this);
    form->addRow(tr("&Name:"), edit_);
    buttons_ = OkCancel(this);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(buttons_);
    // Ok is enabled only when the name has a non-space character, so "  " keeps it disabled. sync
    // runs once now, so a blank initial name also starts disabled, and then on every edit.
    auto sync = [this] {
        buttons_->button(QDialogButtonBox::Ok)->setEnabled(!edit_->text().trimmed().isEmpty());
    };
    connect(edit_, &QLineEdit::textChanged, this, sync);
    sync();
}

// Returns the text untrimmed: the Ok gate only tests the trimmed form, so leading and trailing
// spaces reach the caller.
QString FolderDialog::name() const {
    return edit_->text();
}

// ---- notices ----

NoticeDialog::NoticeDialog(QWidget* parent, const QString& text) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Orvanta Wardline"));
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    // Plain text, so a notice containing '<' is never read as rich text.
    label->setTextFormat(Qt::PlainText);
    box_ = new QCheckBox(tr("Don't show this message next time"), this);
    // Only Ok; closing by Escape or the window button rejects, and ShowNotice then records
    // nothing.
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* v = new QVBoxLayout(this);
    v->addWidget(label);
    v->addWidget(box_);
    v->addWidget(ok);
}

void ShowNotice(QWidget* parent, const PageContext& ctx, NoticeKind kind, const char* key) {
    // A null key shows no notice at all, as does a key already recorded as suppressed in the
    // preferences file.
    if (!key || NoticeSuppressed(ctx.prefsFile, key)) return;
    NoticeDialog d(parent, QString::fromUtf8(NoticeText(kind)));
    // The box's state is written only on Accepted, so a rejected close leaves the stored choice as
    // it was; an unchecked box on Ok is written too.
    if (UiSeam::get().exec(d) == QDialog::Accepted)
        WriteNoticeChoice(ctx.prefsFile, key, d.dontShow()->isChecked());
}

// ---- the sheet ----

void GuardPageLeave(QTabWidget* tabs) {
    // current lives in the mutable capture and starts at 0, so it assumes tab 0 is current when
    // the guard is installed; it always holds the page being left.
    QObject::connect(tabs, &QTabWidget::currentChanged, tabs, [tabs, current = 0](int now) mutable {
        if (now == current) return;
        // Tabs that aren't SheetPages can always be left.
        auto* was = qobject_cast<SheetPage*>(tabs->widget(current));
        if (was && !was->leavePage()) {
            // Restoring the old tab with signals blocked keeps this handler from running for the
            // restoring change, so current stays unchanged.
            QSignalBlocker block(tabs);
            tabs->setCurrentIndex(current);
            return;
        }
        current = now;
    });
}

void ShowAllTitles(QTabWidget* tabs) {
    // With no scroll buttons and no elision, the tab bar lays every title out at full width.
    tabs->setUsesScrollButtons(false);
    tabs->setElideMode(Qt::ElideNone);
}

void FocusFirstField(QWidget* page) {
    // Walks the focus chain from the widget after page until it wraps back to page or ends.
    // Widgets outside page, without Tab focus, disabled, or hidden relative to page are skipped.
    // isVisibleTo works before the window is shown. If nothing matches, the focus is left as it
    // was.
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (!page->isAncestorOf(w) || !(w->focusPolicy() & Qt::TabFocus)) continue;
        if (!w->isEnabled() || !w->isVisibleTo(page)) continue;
        w->setFocus(Qt::OtherFocusReason);
        return;
    }
}

bool ApplyPages(QTabWidget* tabs) {
    // The current page goes first: if it refuses, nothing is applied and the sheet stays open.
    if (auto* p = qobject_cast<SheetPage*>(tabs->currentWidget()); p && !p->leavePage())
        return false;
    // Then each SheetPage applies in tab order, including pages never shown; tabs of other widget
    // types are skipped.
    for (int i = 0; i < tabs->count(); ++i)
        if (auto* p = qobject_cast<SheetPage*>(tabs->widget(i))) p->applyPage();
    return true;
}

std::vector<ItemSheet::PageFactory>& ItemSheet::ExtraPages() {
    // A single registry shared by every sheet; a factory added later only affects sheets built
    // after it.
    static std::vector<PageFactory> factories;
    return factories;
}

ItemSheet::ItemSheet(QWidget* parent, const QString& caption, ConfigNode& node,
                     const PageContext& ctx)
    : QDialog(parent) {
    setWindowTitle(caption);
    tabs_ = new QTabWidget(this);
    // The General page is always tab 0, which is where GuardPageLeave's starting index points.
    tabs_->addTab(new CPropPageServerProps(node, ctx), tr("General"));
    for (const PageFactory& make : ExtraPages()) {
        QString title;
        // A factory returning null adds no tab, so it can decline for a node; the factory fills in
        // title.
        if (SheetPage* p = make(node, ctx, title)) tabs_->addTab(p, title);
    }
    auto* v = new QVBoxLayout(this);
    v->addWidget(tabs_);
    v->addWidget(OkCancel(this));
    // Installed after all tabs exist, while tab 0 is still current.
    GuardPageLeave(tabs_);
    ShowAllTitles(tabs_);
    FocusFirstField(tabs_->widget(0));
}

SheetPage* ItemSheet::page(int i) const {
    // Null for an out-of-range i or a tab that isn't a SheetPage.
    return qobject_cast<SheetPage*>(tabs_->widget(i));
}

void ItemSheet::accept() {
    // Replaces the Ok path from OkCancel: the dialog closes only when ApplyPages succeeds.
    if (ApplyPages(tabs_)) QDialog::accept();
}

// ---- General page ----

std::map<std::string, SetupRunner>& SetupDialogs() {
    // Accepted means PingDialog::accept has already written the new values into copy.
    static std::map<std::string, SetupRunner> runners = {
        {"Icmp Ping",
         [](QWidget* parent, NodeConfig& copy, const MonitorEntry&, const PageContext&) {
             PingDialog d(parent, copy);
             return UiSeam::get().exec(d) == QDialog::Accepted;
         }},
    };
    // The comma expression runs AddMonitorSetupDialogs on runners exactly once, at the first call;
    // later calls skip it.
    static const bool added = (AddMonitorSetupDialogs(runners), true);
    (void)added;
    return runners;
}

CPropPageServerProps::CPropPageServerProps(ConfigNode& node, const PageContext& ctx)
    : node_(node), ctx_(ctx), copy_(node) {
    monitor_ = new QComboBox(this);
    // Editable, so a type missing from the list can still be shown; NoInsert keeps typed text out
    // of the list.
    monitor_->setEditable(true);
    monitor_->setInsertPolicy(QComboBox::NoInsert);
    for (const MonitorEntry& e : MonitorEntries())
        monitor_->addItem(QString::fromUtf8(e.name));
    // The entry itself becomes current, not only its text: a text that
    // differs from the current entry is taken as a new choice when the
    // field loses the focus, and would open the setup dialog on Tab.
    const QString current = Q(ComboTextFor(node.Type));
    // A type without a list entry is shown as text only, and the current index is left as it is.
    if (const int at = monitor_->findText(current); at >= 0)
        monitor_->setCurrentIndex(at);
    else
        monitor_->setCurrentText(current);
    auto* setup = new QPushButton(tr("&Setup..."), this);
    name_ = new QLineEdit(Q(node.DisplayName), this);
    name_->setMaxLength(int(kTextWidth));
    // Both numbers stay plain text until leavePage checks them and applyPage parses them.
    interval_ = new QLineEdit(QString::number(node.Interval), this);
    errors_ = new QLineEdit(QString::number(node.Errors2Failure), this);

    auto* form = new QFormLayout(this);
    auto* monitorRow = new QHBoxLayout;
    monitorRow->addWidget(monitor_, 1);
    monitorRow->addWidget(setup);
    form->addRow(BuddyLabel(this, tr("&Monitor:"), monitor_), monitorRow);
    form->addRow(tr("&Display Name:"), name_);
    auto* every = new QHBoxLayout;
    every->addWidget(interval_);
    every->addWidget(new QLabel(tr("seconds (minimum: 5 secs)"), this));
    form->addRow(BuddyLabel(this, tr("Monitor &every:"), interval_), every);
    auto* after = new QHBoxLayout;
    after->addWidget(errors_);
    after->addWidget(new QLabel(tr("consecutive errors"), this));
    form->addRow(BuddyLabel(this, tr("&Consider failure after:"), errors_), after);

    // Only a confirmed choice opens a dialog, not moving through the list.
    connect(monitor_, &QComboBox::activated, this,
            [this](int i) { chooseMonitor(monitor_->itemText(i)); });
    // Setup reruns the choice for whatever the field shows, including typed text that matches an
    // entry.
    connect(setup, &QPushButton::clicked, this, [this] { chooseMonitor(monitor_->currentText()); });
}

void CPropPageServerProps::chooseMonitor(const QString& text) {
    // Text that matches no entry does nothing.
    const MonitorEntry* e = FindMonitorEntry(S(text));
    if (!e) return;
    // An entry with no registered runner counts as not confirmed.
    auto run = [&] {
        auto it = SetupDialogs().find(e->name);
        return it != SetupDialogs().end() && it->second(this, copy_, *e, ctx_);
    };
    bool ok = false;
    // Preset entries show their notice before the dialog, EventLog-noticed ones after it, and
    // others show none; ShowNotice still skips null or suppressed keys.
    if (e->preset) {
        ShowNotice(this, ctx_, e->notice, e->noticeKey);
        ok = run();
    } else if (e->notice == NoticeKind::EventLog) {
        ok = run();
        ShowNotice(this, ctx_, e->notice, e->noticeKey);
    } else {
        ok = run();
    }
    // A confirmed setup fills an empty display name from the copy; a name already typed is kept.
    if (ok && name_->text().isEmpty()) name_->setText(Q(ProposedName(copy_)));
}

bool CPropPageServerProps::leavePage() {
    // All four texts are checked together; an empty message means the page may be left.
    const std::string message = CheckGeneralPage(S(name_->text()), S(interval_->text()),
                                                 S(errors_->text()), S(monitor_->currentText()));
    if (message.empty()) return true;
    // Returning false keeps this tab current, or keeps the sheet open on OK.
    UiSeam::get().message(this, Q(message), QMessageBox::Warning);
    return false;
}

void CPropPageServerProps::applyPage() {
    GeneralFields f;
    f.displayName = CleanText(S(name_->text()));
    std::string ignored;
    // The error text is discarded: the General page starts current, so it passed CheckGeneralPage
    // when it was left or when OK was pressed. The interval is bounded to 5..9999 and errors to
    // 1..9999.
    ParseBoundedInt(S(interval_->text()), 5, 9999, f.interval, ignored);
    ParseBoundedInt(S(errors_->text()), 1, 9999, f.errors2Failure, ignored);
    f.comboText = S(monitor_->currentText());
    ApplyGeneralPage(node_, copy_, f);
}

// ---- Icmp Ping ----

PingDialog::PingDialog(QWidget* parent, NodeConfig& copy) : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("ICMP/Ping properties"));
    // The fields show the copy's current values, as PingInitial reads them.
    const PingFields f = PingInitial(copy);
    server_ = new QLineEdit(Q(f.server), this);
    server_->setMaxLength(int(kTextWidth));
    timeout_ = new QLineEdit(Q(f.timeout), this);
    count_ = new QLineEdit(Q(f.count), this);
    auto* form = new QFormLayout;
    form->addRow(tr("&Hostname or IP address:"), server_);
    form->addRow(tr("&Timeout (msec) for each reply:"), timeout_);
    form->addRow(tr("&Number of echo requests to send:"), count_);
    auto* v = new QVBoxLayout(this);
    v->addLayout(form);
    v->addWidget(OkCancel(this));
}

void PingDialog::accept() {
    // CheckPing runs before anything is written; a non-empty message shows a critical box and
    // keeps the dialog open with the copy untouched.
    const PingFields f{S(server_->text()), S(timeout_->text()), S(count_->text())};
    const std::string message = CheckPing(f);
    if (!message.empty()) {
        UiSeam::get().message(this, Q(message), QMessageBox::Critical);
        return;
    }
    // Writes into the caller's working copy only; the node changes when the sheet's OK applies the
    // General page.
    ApplyPing(copy_, f);
    QDialog::accept();
}

// ---- Open link ----

int OpenLink(const QString& target) {
    // Text naming a local file becomes a file URL; a missing file returns 2 before any opener
    // runs.
    const QUrl url = QUrl::fromUserInput(target, QString(), QUrl::AssumeLocalFile);
    if (url.isLocalFile() && !QFileInfo::exists(url.toLocalFile())) return 2;
    // 33 is a success value, above the 32 that the About box tests.
    if (QDesktopServices::openUrl(url)) return 33;
    // Without a desktop session (or offscreen) the desktop services give up;
    // xdg-open still finds the user's browser.
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target}) ? 33 : 31;
}

QString HyperlinkFailure(int code) {
    static const std::map<int, const char*> reasons = {
        {0, "The operating system is out\nof memory or resources."},
        {2, "The specified file was not found."},
        {3, "The specified path was not found."},
        {5, "The operating system denied\naccess to the specified file."},
        {8, "There was not enough memory to complete the operation."},
        {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        {26, "A sharing violation occurred. "},
        {27, "The filename association is\nincomplete or invalid."},
        {28, "The DDE transaction could not\nbe completed because the request timed out."},
        {29, "The DDE transaction failed."},
        {30, "The DDE transaction could not\nbe completed because other DDE "
             "transactions\nwere being processed."},
        {31, "There is no application associated\nwith the given filename extension."},
        {32, "The specified dynamic-link library was not found."},
    };
    // Codes not in the table give "Unknown Error (n) occurred."; for example, 7 yields "Unknown
    // Error (7) occurred." after the fixed heading.
    auto it = reasons.find(code);
    const QString reason = it != reasons.end()
                               ? QString::fromLatin1(it->second)
                               : QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    return QStringLiteral("Unable to open hyperlink:\n\n") + reason;
}

// ---- About ----

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(tr("About Orvanta Wardline"));
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("Orvanta Wardline 5.1"), this));
    for (const char* target : {kSupportPage, kSupportMail}) {
        auto* link = new QPushButton(QString::fromLatin1(target), this);
        link->setFlat(true);
        // Blue before, purple after it was opened, red under the mouse.
        auto style = [](const char* colour) {
            return QStringLiteral(
                       "QPushButton { color: %1; text-decoration: underline; border: none; }"
                       " QPushButton:hover { color: rgb(255,0,0); }")
                .arg(QLatin1String(colour));
        };
        link->setStyleSheet(style("rgb(0,0,238)"));
        link->setCursor(Qt::PointingHandCursor);
        link->setToolTip(QString::fromLatin1(target));
        // style is captured by value so the handler can restyle after the constructor returns;
        // target points at a constexpr string that lives for the whole program.
        connect(link, &QPushButton::clicked, this, [this, link, target, style] {
            const int code = OpenLink(QString::fromLatin1(target));
            // Above 32 counts as success and turns the link to the visited colour; 2 or 31 beeps
            // and explains the failure.
            if (code > 32) {
                link->setStyleSheet(style("rgb(85,26,139)"));
                return;
            }
            QApplication::beep();
            UiSeam::get().message(this, HyperlinkFailure(code), QMessageBox::Warning);
        });
        v->addWidget(link);
    }
    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    v->addWidget(ok);
}

} // namespace wdl::console
