/*
 * Builds the four extra pages of the item sheet (mail and network notifications, SMS and pager,
 * programs to run, reboot or restart) and the dialog that edits one recipient list.
 * RegisterActionPages appends one factory per page to ItemSheet::ExtraPages. Each factory sets the
 * tab title and passes the page through KeepOnOneLine. Each page constructor loads its widgets
 * from the ConfigNode, and applyPage writes them back. The programs and restart pages also refuse
 * leavePage while their rule check returns a message. Notification blocks edit a private copy of
 * the recipient text, which the recipient dialog changes in place and Store copies into the node.
 */
#include "console/ui/action_pages.h"

#include "config/config_store.h"
#include "config/globals.h"
#include "config/text_clean.h"
#include "console/core/console_document.h"
#include "console/rules/options_rules.h"
#include "console/ui/service_picker.h"
#include "console/ui/ui_seam.h"
#include "console/ui/widget_text.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <utility>

namespace wdl::console {

namespace {

// Radios and "Setup..." follow the check box and the list choice.
void Follow(NotifyBlock& b) {
    // The radios depend only on the check box, and "Setup..." also needs "Customized list". For
    // example, enabled with the global radio chosen gives active radios and a disabled "Setup...".
    const bool on = b.enabled->isChecked();
    b.global->setEnabled(on);
    b.custom->setEnabled(on);
    b.setup->setEnabled(on && b.custom->isChecked());
}

// The captions of one block plus its key, given as an aggregate in each page constructor.
struct BlockTexts {
    const char* key; // node key prefix, also the objectName prefix
    QString check, global, custom, setup;
};

// Builds one block into `grid` and binds it to its group of the node.
void MakeBlock(QWidget* page, QGridLayout* grid, int row, NotifyBlock& b, const BlockTexts& t,
               const NotifyGroup& group, RecipientKind kind) {
    const QString key = QString::fromLatin1(t.key);
    b.kind = kind;
    // The block starts from a copy of the stored list, so recipient edits reach the node only
    // through Store in applyPage.
    b.list = group.LocalRecipients;
    b.enabled = Named(new QCheckBox(t.check, page), key + QStringLiteral("_Enabled"));
    b.global = Named(new QRadioButton(t.global, page), key + QStringLiteral("_DefaultList"));
    b.custom = Named(new QRadioButton(t.custom, page), key + QStringLiteral("_Customized"));
    b.setup = Named(new QPushButton(t.setup, page), key + QStringLiteral("_LocalRecipients"));
    // Each pair of radios is exclusive on its own.
    auto* pair = new QWidget(page);
    auto* pv = new QVBoxLayout(pair);
    // The 20-pixel left margin indents the radio pair under its check box.
    pv->setContentsMargins(20, 0, 0, 0);
    // Qt auto-exclusive radios are exclusive among children of the same parent. Moving both radios
    // out of `page` into `pair` keeps this pair from unchecking the radios of the other blocks.
    b.global->setParent(pair);
    b.custom->setParent(pair);
    pv->addWidget(b.global);
    auto* cr = new QHBoxLayout;
    cr->addWidget(b.custom);
    cr->addWidget(b.setup);
    cr->addStretch();
    pv->addLayout(cr);
    grid->addWidget(b.enabled, row, 0);
    grid->addWidget(pair, row + 1, 0);
    // Any nonzero Enabled checks the box. DefaultList 1 picks the global radio, and every other
    // value picks the customized one.
    b.enabled->setChecked(group.Enabled != 0);
    (group.DefaultList == 1 ? b.global : b.custom)->setChecked(true);
    // The block lives in the page's std::array member, so its address stays fixed for the page's
    // lifetime and the lambdas can keep it.
    NotifyBlock* bp = &b;
    for (QAbstractButton* w :
         std::initializer_list<QAbstractButton*>{b.enabled, b.global, b.custom})
        QObject::connect(w, &QAbstractButton::clicked, page, [bp] { Follow(*bp); });
    QObject::connect(b.setup, &QPushButton::clicked, page, [page, bp] {
        // The dialog holds a reference to the block's list and assigns it only on OK, so Cancel
        // leaves the page copy unchanged.
        CRecipientDialog d(page, bp->kind, bp->list);
        UiSeam::get().exec(d);
    });
    Follow(b);
}

// The customized list is copied even when the block is disabled or uses the global list, so it
// survives for later use.
void Store(const NotifyBlock& b, NotifyGroup& group) {
    group.Enabled = b.enabled->isChecked() ? 1 : 0;
    group.DefaultList = b.global->isChecked() ? 1 : 0;
    group.LocalRecipients = b.list;
}

// Every one-line edit of a page keeps pasted text on one line.
SheetPage* OneLine(SheetPage* page) {
    KeepOnOneLine(page);
    return page;
}

} // namespace

void RegisterActionPages() {
    // The static flag makes every call after the first return without adding the four factories
    // again.
    static bool done = false;
    if (done) return;
    done = true;
    auto& pages = ItemSheet::ExtraPages();
    // Each factory gets the node being edited and the page context, and gives the tab title
    // through the out-parameter.
    pages.push_back([](ConfigNode& node, const PageContext&, QString& title) -> SheetPage* {
        title = QObject::tr("Notifications (Mail/Network)");
        return OneLine(new CPropPageServerMessages(node));
    });
    pages.push_back([](ConfigNode& node, const PageContext& ctx, QString& title) -> SheetPage* {
        title = QObject::tr("Notifications (SMS/Pager)");
        return OneLine(new CPropPageServerPager(node, ctx));
    });
    pages.push_back([](ConfigNode& node, const PageContext& ctx, QString& title) -> SheetPage* {
        title = QObject::tr("Action (Programs)");
        return OneLine(new CPropPageServerPrograms(node, ctx));
    });
    pages.push_back([](ConfigNode& node, const PageContext&, QString& title) -> SheetPage* {
        title = QObject::tr("Action (Reboot/Restart)");
        return OneLine(new CPropPageServerRestart(node));
    });
}

// ---- recipient list dialog ----

CRecipientDialog::CRecipientDialog(QWidget* parent, RecipientKind kind, std::string& list)
    : QDialog(parent), kind_(kind), list_(list) {
    // The caption and both labels depend on the recipient kind.
    const RecipientTexts t = TextsOf(kind);
    setWindowTitle(tr(t.caption));
    edit = Named(new QLineEdit(this), QStringLiteral("Recipient"));
    // Room for a whole address.
    edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 32);
    add = Named(new QPushButton(tr("&>>"), this), QStringLiteral("Add"));
    remove = Named(new QPushButton(tr("&<<"), this), QStringLiteral("Remove"));
    entries = Named(new QListWidget(this), QStringLiteral("Recipients"));
    // With sorting on, the list shows its entries in sorted order whatever the order of addItem,
    // so the joined text in accept follows that order.
    entries->setSortingEnabled(true);
    // Extended selection lets "<<" remove several entries in one click.
    entries->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (const std::string& e : SplitRecipients(list))
        entries->addItem(Q(e));
    QDialogButtonBox* buttons = OkCancel(this);
    auto* grid = new QGridLayout(this);
    auto* l1 = new QLabel(tr(t.editLabel), this);
    l1->setBuddy(edit);
    grid->addWidget(l1, 0, 0);
    grid->addWidget(edit, 1, 0);
    auto* mid = new QVBoxLayout;
    mid->addWidget(add);
    mid->addWidget(remove);
    mid->addStretch();
    grid->addLayout(mid, 1, 1, 2, 1);
    grid->addWidget(new QLabel(tr(t.listLabel), this), 0, 2);
    grid->addWidget(entries, 1, 2, 2, 1);
    grid->addWidget(buttons, 3, 0, 1, 3);
    KeepOnOneLine(this);
    connect(add, &QPushButton::clicked, this, [this] { addEntry(); });
    connect(remove, &QPushButton::clicked, this, [this] {
        // Deleting a QListWidgetItem also takes it out of its list widget.
        for (QListWidgetItem* i : entries->selectedItems())
            delete i;
    });
}

bool CRecipientDialog::addEntry() {
    // The cleaned text is judged by CheckRecipientAdd against the entries already listed. Refused
    // shows the message, Add appends the text, and any other result adds nothing without a
    // message. The edit is cleared in every case, even after a refusal.
    const std::string text = CleanText(S(edit->text()));
    std::vector<std::string> have;
    for (int i = 0; i < entries->count(); ++i)
        have.push_back(S(entries->item(i)->text()));
    std::string message;
    const AddResult r = CheckRecipientAdd(kind_, have, text, message);
    if (r == AddResult::Refused)
        UiSeam::get().message(this, Q(message), QMessageBox::Critical);
    else if (r == AddResult::Add)
        entries->addItem(Q(text));
    edit->clear();
    // Only Refused gives false, so a result that adds nothing still lets accept go on.
    return r != AddResult::Refused;
}

void CRecipientDialog::accept() {
    // Enter after typing an address means OK: the typed entry is added as
    // "&>>" would add it rather than lost; a refused one keeps the dialog.
    if (!edit->text().trimmed().isEmpty() && !addEntry()) return;
    std::vector<std::string> all;
    for (int i = 0; i < entries->count(); ++i)
        all.push_back(S(entries->item(i)->text()));
    // This is the only place the caller's list is written.
    list_ = JoinRecipients(all);
    QDialog::accept();
}

// ---- Notifications (Mail/Network) ----

CPropPageServerMessages::CPropPageServerMessages(ConfigNode& node) : node_(node) {
    auto* mail = new QGroupBox(tr("E-mail Message"), this);
    auto* net = new QGroupBox(tr("Network Message"), this);
    auto* mg = new QGridLayout(mail);
    auto* ng = new QGridLayout(net);
    // Each block takes two grid rows (check box, then radio pair), so the second block of a box
    // starts at row 2. The order of blocks[0..3] must match applyPage.
    MakeBlock(this, mg, 0, blocks[0],
              {"NotifyMailOffline", tr("Notify when server goes o&ffline"),
               tr("&Use &Global e-mail recipient list"), tr("&Customized list"), tr("&Setup...")},
              node.NotifyMailOffline, RecipientKind::Email);
    MakeBlock(this, mg, 2, blocks[1],
              {"NotifyMailOnline", tr("N&otify when server goes online"),
               tr("Us&e Global e-mail recipient list"), tr("C&ustomized list"), tr("Se&tup...")},
              node.NotifyMailOnline, RecipientKind::Email);
    MakeBlock(this, ng, 0, blocks[2],
              {"NotifyNetworkOffline", tr("Not&ify when server goes offline"),
               tr("Use Global &network recipient list"), tr("Customi&zed list"), tr("Set&up...")},
              node.NotifyNetworkOffline, RecipientKind::Network);
    MakeBlock(this, ng, 2, blocks[3],
              {"NotifyNetworkOnline", tr("Notify w&hen server goes online"),
               tr("Use Global network rec&ipient list"), tr("Customized &list"), tr("Setu&p...")},
              node.NotifyNetworkOnline, RecipientKind::Network);
    auto* v = new QVBoxLayout(this);
    v->addWidget(mail);
    v->addWidget(net);
}

// These indexes match the constructor: mail offline, mail online, network offline, network online.
void CPropPageServerMessages::applyPage() {
    Store(blocks[0], node_.NotifyMailOffline);
    Store(blocks[1], node_.NotifyMailOnline);
    Store(blocks[2], node_.NotifyNetworkOffline);
    Store(blocks[3], node_.NotifyNetworkOnline);
}

// ---- Notifications (SMS/Pager) ----

CPropPageServerPager::CPropPageServerPager(ConfigNode& node, const PageContext& ctx) : node_(node) {
    PagerSettings global;
    // When no store opens at ctx.root, the default PagerSettings are used. The global settings
    // only affect what is shown, through pulse, prefix and the dial string.
    if (auto store = OpenStoreReadOnly(ctx.root)) ReadPager(*store, global);
    auto* smsBox = new QGroupBox(tr("SMS messages"), this);
    auto* sg = new QGridLayout(smsBox);
    MakeBlock(this, sg, 0, sms[0],
              {"NotifySmsOffline", tr("Notify when server goes o&ffline"),
               tr("&Use Global SMS recipient list"), tr("&Customized list"), tr("&Setup...")},
              node.NotifySmsOffline, RecipientKind::Sms);
    MakeBlock(this, sg, 2, sms[1],
              {"NotifySmsOnline", tr("N&otify when server goes online"),
               tr("Us&e Global SMS recipient list"), tr("C&ustomized list"), tr("Se&tup...")},
              node.NotifySmsOnline, RecipientKind::Sms);
    auto* pagerBox = new QGroupBox(tr("Pager messages"), this);
    auto* pf = new QFormLayout(pagerBox);
    // The rows refer to the node's own pager groups, which are read here and written only in
    // applyPage.
    const struct {
        const char* key;
        QString check, number, dial;
        const PagerGroup& group;
    } rows[2] = {{"NotifyPagerOffline", tr("&Notify when server goes offline"), tr("N&umber:"),
                  tr("&Dial string:"), node.NotifyPagerOffline},
                 {"NotifyPagerOnline", tr("N&otify when server goes online"), tr("Nu&mber:"),
                  tr("D&ial string:"), node.NotifyPagerOnline}};
    // Pulse and prefix are captured by value, so the dial preview keeps the settings read when the
    // page was built.
    const bool pulse = global.Pulse != 0;
    const std::string prefix = global.DialPrefix;
    for (int i = 0; i < 2; ++i) {
        PagerBlock& b = pager[i];
        const QString key = QString::fromLatin1(rows[i].key);
        b.enabled = Named(new QCheckBox(rows[i].check, pagerBox), key + QStringLiteral("_Enabled"));
        b.number = Named(new QLineEdit(pagerBox), key + QStringLiteral("_Number"));
        b.number->setMaxLength(int(kTextWidth));
        b.dial = Named(new QLabel(pagerBox), key + QStringLiteral("_Dial"));
        pf->addRow(b.enabled);
        pf->addRow(rows[i].number, b.number);
        auto* dialLabel = new QLabel(rows[i].dial, pagerBox);
        dialLabel->setBuddy(b.dial);
        pf->addRow(dialLabel, b.dial);
        PagerBlock* bp = &b;
        // Every edit of the number redraws the dial string from the cleaned number. Only the
        // number is stored, never this label.
        connect(b.number, &QLineEdit::textChanged, this, [bp, pulse, prefix](const QString& n) {
            bp->dial->setText(Q(DialString(pulse, prefix, CleanText(S(n)))));
        });
        connect(b.enabled, &QCheckBox::toggled, this, [bp](bool on) {
            bp->number->setEnabled(on);
            bp->dial->setEnabled(on);
        });
        b.enabled->setChecked(rows[i].group.Enabled != 0);
        // The number shown comes from the stored number and the global dial string through
        // ShownPagerNumber.
        b.number->setText(Q(ShownPagerNumber(rows[i].group.Number, global.DialString)));
        b.dial->setText(Q(DialString(pulse, prefix, S(b.number->text()))));
        b.number->setEnabled(b.enabled->isChecked());
        b.dial->setEnabled(b.enabled->isChecked());
    }
    auto* note = new QLabel(tr("Note: Modem properties, dial prefix, etc. can be defined in the "
                               "'Notification Setup' dialog in the 'Tools' menu."),
                            this);
    note->setWordWrap(true);
    auto* v = new QVBoxLayout(this);
    v->addWidget(smsBox);
    v->addWidget(pagerBox);
    v->addWidget(note);
}

void CPropPageServerPager::applyPage() {
    Store(sms[0], node_.NotifySmsOffline);
    Store(sms[1], node_.NotifySmsOnline);
    PagerGroup* groups[2] = {&node_.NotifyPagerOffline, &node_.NotifyPagerOnline};
    for (int i = 0; i < 2; ++i) {
        groups[i]->Enabled = pager[i].enabled->isChecked() ? 1 : 0;
        // The number is stored as Line reads the edit, not as the dial label shows it.
        groups[i]->Number = Line(pager[i].number);
    }
}

// ---- Action (Programs) ----

CPropPageServerPrograms::CPropPageServerPrograms(ConfigNode& node, const PageContext& ctx)
    : node_(node), ctx_(ctx) {
    // Rows run exe offline, exe online, vbs offline, vbs online. The lines array and the groups in
    // applyPage use the same order.
    const struct {
        const char* key;
        QString check, browse;
        bool script;
        const RunGroup& group;
    } rows[4] = {
        {"RunExeOffline", tr("&Run this program when server goes offline:"), tr("&Browse..."),
         false, node.RunExeOffline},
        {"RunExeOnline", tr("R&un this program when server goes online:"), tr("Br&owse..."), false,
         node.RunExeOnline},
        {"RunVbsOffline", tr("Run &this VBScript program when server goes offline:"),
         tr("Bro&wse..."), true, node.RunVbsOffline},
        {"RunVbsOnline", tr("Run th&is VBScript program when server goes online:"),
         tr("Brow&se..."), true, node.RunVbsOnline},
    };
    auto* v = new QVBoxLayout(this);
    for (int i = 0; i < 4; ++i) {
        ProgramBlock& b = lines[i];
        const QString key = QString::fromLatin1(rows[i].key);
        b.enabled = Named(new QCheckBox(rows[i].check, this), key + QStringLiteral("_Enabled"));
        b.path = Named(new QLineEdit(Q(rows[i].group.ProgramName), this),
                       key + QStringLiteral("_ProgramName"));
        b.path->setMaxLength(int(kTextWidth));
        b.browse = Named(new QPushButton(rows[i].browse, this), key + QStringLiteral("_Browse"));
        b.enabled->setChecked(rows[i].group.Enabled != 0);
        v->addWidget(b.enabled);
        auto* row = new QHBoxLayout;
        row->addWidget(b.path, 1);
        row->addWidget(b.browse);
        v->addLayout(row);
        ProgramBlock* bp = &b;
        // The path and "Browse..." follow the check box, set once now and again on every toggle.
        auto follow = [bp] {
            bp->path->setEnabled(bp->enabled->isChecked());
            bp->browse->setEnabled(bp->enabled->isChecked());
        };
        follow();
        connect(b.enabled, &QCheckBox::toggled, this, follow);
        const bool script = rows[i].script;
        // The dialog starts in the directory derived from the current path and the root. Script
        // rows get the script filter and a "vbs" default suffix. An empty result, such as Cancel,
        // leaves the path unchanged.
        connect(b.browse, &QPushButton::clicked, this, [this, bp, script] {
            FileDialogSetup s;
            s.title = script ? tr("Select Script") : tr("Select Program");
            s.directory = Q(BrowseDirectoryFor(S(bp->path->text()), ctx_.root));
            s.filter = QString::fromLatin1(script ? kScriptFilter : kProgramFilter);
            s.defaultSuffix = script ? QStringLiteral("vbs") : QString();
            const QString chosen = UiSeam::get().openFile(this, s);
            if (!chosen.isEmpty()) bp->path->setText(chosen);
        });
    }
    auto* note = new QGroupBox(tr("IMPORTANT NOTE"), this);
    auto* text = new QLabel(
        tr("You can use parameters on all command lines. You can also use system variables as "
           "parameters, like <% DISPLAYNAME %> and <% SERVER %>. Variables are substituted when "
           "the program or script is launched. Please check the manual for further details."),
        note);
    // Plain text keeps "<% DISPLAYNAME %>" from being read as rich-text markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    (new QVBoxLayout(note))->addWidget(text);
    v->addWidget(note);
}

bool CPropPageServerPrograms::leavePage() {
    // All four lines are checked, enabled or not. CheckPrograms returns an empty message when they
    // pass, and any other message keeps the user on the page.
    std::vector<ProgramLine> check;
    for (const ProgramBlock& b : lines)
        check.push_back({b.enabled->isChecked(), Line(b.path)});
    const std::string message = CheckPrograms(check);
    if (message.empty()) return true;
    UiSeam::get().message(this, Q(message), QMessageBox::Critical);
    return false;
}

void CPropPageServerPrograms::applyPage() {
    RunGroup* groups[4] = {&node_.RunExeOffline, &node_.RunExeOnline, &node_.RunVbsOffline,
                           &node_.RunVbsOnline};
    for (int i = 0; i < 4; ++i) {
        groups[i]->Enabled = lines[i].enabled->isChecked() ? 1 : 0;
        groups[i]->ProgramName = Line(lines[i].path);
    }
}

// ---- Action (Reboot/Restart) ----

CPropPageServerRestart::CPropPageServerRestart(ConfigNode& node) : node_(node) {
    none = Named(new QRadioButton(tr("&No reboot/restart after failure"), this),
                 QStringLiteral("NoRestart"));
    reboot = Named(new QRadioButton(tr("&Reboot server after failure"), this),
                   QStringLiteral("RebootOnFailure"));
    service = Named(new QRadioButton(tr("Re&start service after failure:"), this),
                    QStringLiteral("RestartServiceOnFailure"));
    // Both computer edits start empty because choose fills them. The services edit starts from the
    // stored services.
    computer = Named(new QLineEdit(this), QStringLiteral("RestartThisComputer"));
    onComputer = Named(new QLineEdit(this), QStringLiteral("RestartServiceComputer"));
    services = Named(new QLineEdit(Q(node.RestartThisService), this),
                     QStringLiteral("RestartThisService"));
    for (QLineEdit* e : {computer, onComputer, services})
        e->setMaxLength(int(kTextWidth));
    listServices = Named(new QPushButton(tr("..."), this), "ListServices");
    auto* servicesRow = new QHBoxLayout;
    servicesRow->addWidget(services, 1);
    servicesRow->addWidget(listServices);
    auto* form = new QFormLayout(this);
    form->addRow(none);
    form->addRow(reboot);
    form->addRow(tr("&Computer:"), computer);
    form->addRow(service);
    form->addRow(tr("&On computer:"), onComputer);
    auto* servicesLabel = new QLabel(tr("Ser&vice(s):"), this);
    servicesLabel->setBuddy(services);
    form->addRow(servicesLabel, servicesRow);
    for (const QString& t :
         {tr("You can specify either the internal service name, or the service display name."),
          tr("You can specify multiple services. Each service should be separated by a ';' mark. "
             "For instance: alerter;server  will restart the Alerter service first, and then the "
             "Server service.")}) {
        auto* l = new QLabel(t, this);
        l->setWordWrap(true);
        form->addRow(l);
    }
    connect(listServices, &QPushButton::clicked, this, &CPropPageServerRestart::pickServices);
    connect(none, &QRadioButton::clicked, this, [this] { choose(RestartChoice::None); });
    connect(reboot, &QRadioButton::clicked, this, [this] { choose(RestartChoice::Reboot); });
    connect(service, &QRadioButton::clicked, this, [this] { choose(RestartChoice::Service); });
    // When both stored flags are set, Service wins over Reboot.
    choose(node.RestartServiceOnFailure ? RestartChoice::Service
           : node.RebootOnFailure       ? RestartChoice::Reboot
                                        : RestartChoice::None);
}

void CPropPageServerRestart::choose(RestartChoice c) {
    (c == RestartChoice::Service  ? service
     : c == RestartChoice::Reboot ? reboot
                                  : none)
        ->setChecked(true);
    // The proposal is the stored restart computer, or ParamServer when that is empty. Each call
    // resets both edits and discards typed text. For example, with an empty restart computer and
    // ParamServer "srv1", choosing Reboot puts "srv1" in Computer and clears On computer.
    const QString proposal =
        Q(node_.RestartThisComputer.empty() ? node_.ParamServer : node_.RestartThisComputer);
    computer->setText(c == RestartChoice::Reboot ? proposal : QString());
    onComputer->setText(c == RestartChoice::Service ? proposal : QString());
    computer->setEnabled(c == RestartChoice::Reboot);
    onComputer->setEnabled(c == RestartChoice::Service);
    services->setEnabled(c == RestartChoice::Service);
    listServices->setEnabled(c == RestartChoice::Service);
}

void CPropPageServerRestart::pickServices() {
    // The picker writes its choice into the services edit.
    PickLocalServices(this, services);
}

RestartChoice CPropPageServerRestart::choice() const {
    // When neither of the other radios is checked, the result is None.
    return service->isChecked()  ? RestartChoice::Service
           : reboot->isChecked() ? RestartChoice::Reboot
                                 : RestartChoice::None;
}

bool CPropPageServerRestart::leavePage() {
    // All three texts go to CheckRestart whatever the choice, and it decides which of them matter.
    const std::string message =
        CheckRestart(choice(), Line(computer), Line(onComputer), Line(services));
    if (message.empty()) return true;
    UiSeam::get().message(this, Q(message), QMessageBox::Critical);
    return false;
}

void CPropPageServerRestart::applyPage() {
    const RestartChoice c = choice();
    node_.RebootOnFailure = c == RestartChoice::Reboot ? 1 : 0;
    node_.RestartServiceOnFailure = c == RestartChoice::Service ? 1 : 0;
    // Only the fields of the chosen action are written. Choosing None leaves the stored computer
    // and services as they were, and Reboot leaves the services as they were.
    if (c == RestartChoice::Service) {
        node_.RestartThisService = Line(services);
        node_.RestartThisComputer = StripComputer(Line(onComputer));
    } else if (c == RestartChoice::Reboot) {
        node_.RestartThisComputer = StripComputer(Line(computer));
    }
}

} // namespace wdl::console
