// Disk Space, Service, File Existence and Event Log.
#include "console/ui/setup_dialogs.h"

#include "console/ui/service_picker.h"

#include "console/rules/script_file.h"
#include "console/ui/ui_seam.h"
#include "platform/journal_sources.h"
#include "platform/service_manager.h"
#include "platform/unc_path.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wdl::console {

namespace {

// A field with a button beside it, the label's buddy being the field.
void RowWithButton(QWidget* parent, QFormLayout* form, const QString& label, QWidget* field,
                   QPushButton* button) {
    auto* row = new QHBoxLayout;
    row->addWidget(field, 1);
    row->addWidget(button);
    auto* l = new QLabel(label, parent);
    l->setBuddy(field);
    form->addRow(l, row);
}

} // namespace

// ---- Disk Space ----

DiskSpaceDialog::DiskSpaceDialog(QWidget* parent, NodeConfig& copy, const std::string& root)
    : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("Disk Space"));
    const DiskFields f = DiskInitial(copy, root);
    QFormLayout* form = SetupForm(this);
    server_ = FieldEdit(this, "ParamServer", f.server);
    form->addRow(tr("&Server:"), server_);
    drive_ = new QComboBox(this);
    drive_->setObjectName(QStringLiteral("ParamByteCodes0"));
    for (char c = 'A'; c <= 'Z'; ++c)
        drive_->addItem(QStringLiteral("%1:").arg(QLatin1Char(c)));
    drive_->setCurrentIndex(f.drive - 'A');
    form->addRow(tr("&Drive:"), drive_);
    free_ = RadioField(this, tr("&Free space is at least:"), "ParamByteCodes1=F");
    used_ = RadioField(this, tr("&Used space limit:"), "ParamByteCodes1=U");
    GroupRadios(this, {free_, used_});
    (f.usedLimit ? used_ : free_)->setChecked(true);
    form->addRow(free_);
    form->addRow(used_);
    space_ = FieldEdit(this, "Param1", f.space);
    auto* mb = new QHBoxLayout;
    mb->addWidget(space_);
    mb->addWidget(new QLabel(tr("MB"), this));
    form->addRow(QString(), mb);
    logon_ = std::make_unique<LogonGroup>(this, form, f.logon);
    FinishSetup(this);
}

void DiskSpaceDialog::accept() {
    DiskFields f;
    f.server = ToStd(server_->text());
    f.drive = char('A' + std::max(0, drive_->currentIndex()));
    f.usedLimit = used_->isChecked();
    f.space = ToStd(space_->text());
    f.logon = logon_->fields();
    if (!Passes(this, CheckDisk(f))) return;
    ApplyDisk(copy_, f);
    QDialog::accept();
}

// ---- Service ----

ServiceDialog::ServiceDialog(QWidget* parent, NodeConfig& copy, const std::string& root)
    : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("Service"));
    const ServiceFields f = ServiceInitial(copy, root);
    QFormLayout* form = SetupForm(this);
    computer_ = FieldEdit(this, "ParamServer", f.computer);
    form->addRow(tr("&Computer:"), computer_);
    service_ = FieldEdit(this, "Param1", f.service);
    auto* units = new QPushButton(QStringLiteral("..."), this);
    units->setObjectName(QStringLiteral("units"));
    units->setToolTip(tr("Services of this computer"));
    RowWithButton(this, form, tr("&Service:"), service_, units);
    connect(units, &QPushButton::clicked, this, &ServiceDialog::pickUnits);
    logon_ = std::make_unique<LogonGroup>(this, form, f.logon);
    FinishSetup(this);
}

void ServiceDialog::pickUnits() {
    PickLocalServices(this, service_);
}

void ServiceDialog::accept() {
    ServiceFields f{ToStd(computer_->text()), ToStd(service_->text()), logon_->fields()};
    if (!Passes(this, CheckService(f))) return;
    ApplyService(copy_, f);
    QDialog::accept();
}

// ---- File Existence ----

FileExistenceDialog::FileExistenceDialog(QWidget* parent, NodeConfig& copy, const std::string& root)
    : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("File Existence"));
    const FileFields f = FileInitial(copy, root);
    QFormLayout* form = SetupForm(this);
    form->addRow(new QLabel(tr("File (UNC path)"), this));
    path_ = FieldEdit(this, "Param1", f.path);
    auto* browse = new QPushButton(tr("&Browse..."), this);
    browse->setObjectName(QStringLiteral("browse"));
    auto* row = new QHBoxLayout;
    row->addWidget(path_, 1);
    row->addWidget(browse);
    form->addRow(row);
    exists_ = RadioField(this, tr("&Check for existence only"), "ParamByteCodes1=0");
    contains_ =
        RadioField(this, tr("&File must contain the following string (not case sensitive):"),
                   "ParamByteCodes1=1");
    GroupRadios(this, {exists_, contains_});
    (f.mustContain ? contains_ : exists_)->setChecked(true);
    form->addRow(exists_);
    form->addRow(contains_);
    match_ = FieldEdit(this, "Param2", f.match);
    form->addRow(match_);
    logon_ = std::make_unique<LogonGroup>(this, form, f.logon);
    FinishSetup(this);
    auto sync = [this] { match_->setEnabled(contains_->isChecked()); };
    connect(contains_, &QRadioButton::toggled, this, sync);
    sync();
    connect(browse, &QPushButton::clicked, this, [this] {
        FileDialogSetup setup{tr("File Existence"), ToQ(LocalDirectoryOf(ToStd(path_->text()))),
                              tr("Text Documents (*.txt);;All Files (*)"), QStringLiteral("txt")};
        const QString chosen = UiSeam::get().openFile(this, setup);
        if (!chosen.isEmpty()) path_->setText(chosen);
    });
}

void FileExistenceDialog::accept() {
    FileFields f{ToStd(path_->text()), contains_->isChecked(), ToStd(match_->text()),
                 logon_->fields()};
    if (!Passes(this, CheckFile(f))) return;
    ApplyFile(copy_, f);
    QDialog::accept();
}

// ---- Event Log ----

EventLogDialog::EventLogDialog(QWidget* parent, NodeConfig& copy, const std::string& root)
    : QDialog(parent), copy_(copy) {
    setWindowTitle(tr("Event Log"));
    const EventLogFields f = EventLogInitial(copy, root);
    QFormLayout* form = SetupForm(this);
    server_ = FieldEdit(this, "ParamServer", f.server);
    form->addRow(tr("&Server:"), server_);
    logFile_ = FieldEdit(this, "Param1", f.logFile);
    form->addRow(tr("&LogFile:"), logFile_);
    logon_ = std::make_unique<LogonGroup>(this, form, f.logon);
    exists_ = RadioField(this, tr("Consider as Error if Event &does exist"), "ParamByteCodes1=0");
    missing_ =
        RadioField(this, tr("Consider as Error if Event does NOT&exist"), "ParamByteCodes1=1");
    GroupRadios(this, {exists_, missing_});
    (f.errorIfMissing ? missing_ : exists_)->setChecked(true);
    form->addRow(exists_);
    form->addRow(missing_);
    const char* typeTexts[] = {"&Information", "&Warning", "&Error", "Su&ccess Audit",
                               "&Failure Audit"};
    auto* types = new QHBoxLayout;
    for (size_t i = 0; i < types_.size(); ++i) {
        const std::string name = "ParamByteCodes" + std::to_string(2 + i);
        types_[i] = CheckField(this, tr(typeTexts[i]), name.c_str(), f.types[i]);
        types->addWidget(types_[i]);
    }
    form->addRow(types);
    source_ = new QComboBox(this);
    source_->setObjectName(QStringLiteral("Param2"));
    source_->setEditable(true);
    source_->setInsertPolicy(QComboBox::NoInsert);
    // The sources of this computer's journal (or of the journal file the
    // log names) are offered; any other name may be typed.
    const std::string server = ServerName(f.server);
    if (server.empty() || unc::IsThisComputer(server)) {
        const std::string log = Trim(f.logFile);
        for (const std::string& s : journal::Sources(log.rfind('/', 0) == 0 ? log : ""))
            source_->addItem(ToQ(s));
    }
    source_->setCurrentText(ToQ(f.source));
    if (QLineEdit* e = source_->lineEdit()) {
        e->setMaxLength(int(kTextWidth));
        connect(e, &QLineEdit::textChanged, e, [e](const QString& t) {
            if (t.contains(QLatin1Char('\n')) || t.contains(QLatin1Char('\r')))
                e->setText(ToQ(SingleLine(ToStd(t))));
        });
    }
    form->addRow(tr("E&vent Source:"), source_);
    category_ = FieldEdit(this, "Param3", f.category);
    form->addRow(tr("C&ategory:"), category_);
    eventId_ = FieldEdit(this, "Param4", f.eventId);
    form->addRow(tr("Eve&nt ID:"), eventId_);
    user_ = FieldEdit(this, "Param5", f.user);
    form->addRow(tr("&User:"), user_);
    matchDescription_ =
        CheckField(this, tr("De&scription matches string:"), "ParamByteCodes7", f.matchDescription);
    description_ = FieldEdit(this, "Param6", f.description);
    form->addRow(matchDescription_, description_);
    FinishSetup(this);
    auto sync = [this] { description_->setEnabled(matchDescription_->isChecked()); };
    connect(matchDescription_, &QCheckBox::toggled, this, sync);
    sync();
}

void EventLogDialog::accept() {
    EventLogFields f;
    f.server = ToStd(server_->text());
    f.logFile = ToStd(logFile_->text());
    f.logon = logon_->fields();
    f.errorIfMissing = missing_->isChecked();
    for (size_t i = 0; i < types_.size(); ++i)
        f.types[i] = types_[i]->isChecked();
    f.source = ToStd(source_->currentText());
    f.category = ToStd(category_->text());
    f.eventId = ToStd(eventId_->text());
    f.user = ToStd(user_->text());
    f.matchDescription = matchDescription_->isChecked();
    f.description = ToStd(description_->text());
    if (!Passes(this, CheckEventLog(f))) return;
    ApplyEventLog(copy_, f);
    QDialog::accept();
}

} // namespace wdl::console
