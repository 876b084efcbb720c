// The VBScript dialog, the presets' small dialogs, and the table that ties
// every monitor entry to its dialog.
#include "console/ui/setup_dialogs.h"

#include "config/monitor_types.h"
#include "console/rules/script_file.h"
#include "console/ui/try_run.h"
#include "console/ui/ui_seam.h"
#include "platform/registry.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace wdl::console {

// ---- VBScript ----

VbScriptDialog::VbScriptDialog(QWidget* parent, NodeConfig& copy, const NodeConfig& start,
                               const std::string& root)
    : QDialog(parent), copy_(copy), root_(root) {
    setWindowTitle(tr("VBScript"));
    // The fields show start, while only accept() writes copy_. A preset's start values can
    // therefore fill the form without touching the working copy before OK.
    const ScriptFields f = ScriptInitial(start, root);
    auto* v = new QVBoxLayout(this);
    auto* text = new QLabel(
        tr("Please enter the location of the VBScript file. The file must be in UNC format "
           "(i.e. \\\\server\\share) or a local path on the computer of the service. In this "
           "script, Wardline will call the function as specified below (default function: "
           "'OrvWatch'), which should return True (-1) or False(0)."),
        this);
    text->setWordWrap(true);
    v->addWidget(text);
    auto* fileLabel = new QLabel(tr("&VBScript Filename (UNC format)"), this);
    v->addWidget(fileLabel);
    file_ = FieldEdit(this, "Param1", f.file);
    // Room for a whole local path such as the default script's.
    file_->setMinimumWidth(file_->fontMetrics().averageCharWidth() * 60);
    fileLabel->setBuddy(file_);
    auto* viewButton = new QPushButton(tr("V&iew..."), this);
    viewButton->setObjectName(QStringLiteral("view"));
    auto* browseButton = new QPushButton(tr("&Browse..."), this);
    browseButton->setObjectName(QStringLiteral("browse"));
    auto* testButton = new QPushButton(tr("&Test"), this);
    testButton->setObjectName(QStringLiteral("test"));
    auto* row = new QHBoxLayout;
    row->addWidget(file_, 1);
    row->addWidget(viewButton);
    row->addWidget(browseButton);
    row->addWidget(testButton);
    v->addLayout(row);
    auto* form = new QFormLayout;
    function_ = FieldEdit(this, "Param2", f.function);
    form->addRow(tr("&Function name"), function_);
    // i runs from 0 to 4, giving keys Param3 to Param7 and labels Parameter1 to Parameter5.
    for (size_t i = 0; i < params_.size(); ++i) {
        const std::string key = "Param" + std::to_string(3 + i);
        params_[i] = FieldEdit(this, key.c_str(), f.params[i]);
        form->addRow(tr("Parameter%1:").arg(i + 1), params_[i]);
    }
    v->addLayout(form);
    auto* note =
        new QLabel(tr("String parameters must be enclosed in double quote characters."), this);
    note->setWordWrap(true);
    v->addWidget(note);
    v->addWidget(SetupButtons(this));
    connect(viewButton, &QPushButton::clicked, this, &VbScriptDialog::view);
    connect(browseButton, &QPushButton::clicked, this, &VbScriptDialog::browse);
    connect(testButton, &QPushButton::clicked, this, &VbScriptDialog::test);
}

void VbScriptDialog::view() {
    // xdg-open is looked up on PATH each time. startDetached does not wait, so only a failure to
    // start is reported, not errors the viewer meets later.
    const QString viewer = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (viewer.isEmpty()) {
        UiSeam::get().message(this, tr("Cannot find xdg-open. Unable to view VBScript file"),
                              QMessageBox::Critical);
        return;
    }
    // The path is one argument of its own; no shell sees it.
    if (!QProcess::startDetached(viewer, {ToQ(ViewTarget(ToStd(file_->text())))}))
        UiSeam::get().message(this, tr("Unable to launch xdg-open"), QMessageBox::Critical);
}

void VbScriptDialog::browse() {
    // The browser starts in the local directory of the current path. It falls back to
    // ScriptDirectory(root_) when the field is blank or gives no local directory.
    std::string dir = LocalDirectoryOf(ToStd(file_->text()));
    if (Trim(ToStd(file_->text())).empty() || dir.empty()) dir = ScriptDirectory(root_);
    FileDialogSetup setup{tr("Select Program"), ToQ(dir), tr("Visual Basic Script Files (*.vbs)"),
                          QStringLiteral("vbs")};
    const QString chosen = UiSeam::get().openFile(this, setup);
    // An empty result, as on cancel, leaves the field unchanged.
    if (!chosen.isEmpty()) file_->setText(chosen);
}

void VbScriptDialog::test() {
    // Seven lines go to the try tool in a fixed order: file, function, then the five parameters,
    // empty ones included.
    QStringList lines{file_->text(), function_->text()};
    for (QLineEdit* p : params_)
        lines << p->text();
    // The host stops a script at its time limit; the tool gets a little more.
    const long limit = reg::ServiceLimit("ScriptTimeLimit", 60);
    // With the default limit of 60 seconds, the wait is (60 + 5) * 1000 = 65000 milliseconds.
    const TryResult r = RunTry(this, QStringLiteral("script"), lines, int(limit + 5) * 1000);
    // A cancelled run shows nothing.
    if (r.kind == TryResult::Cancelled) return;
    UiSeam::get().message(this, r.text,
                          r.kind == TryResult::Passed   ? QMessageBox::Information
                          : r.kind == TryResult::Failed ? QMessageBox::Warning
                                                        : QMessageBox::Critical);
}

void VbScriptDialog::accept() {
    // The parameters start empty and are filled from the five edits below.
    ScriptFields f{ToStd(file_->text()), ToStd(function_->text()), {}};
    for (size_t i = 0; i < params_.size(); ++i)
        f.params[i] = ToStd(params_[i]->text());
    if (!Passes(this, CheckScript(f))) return;
    std::string text;
    // The file is read at its trimmed single-line path and must define the function. An unreadable
    // file gets the same refusal as a missing function. Passes is called only to show that
    // refusal; its result is ignored.
    if (!ReadScriptFile(Trim(SingleLine(f.file)), text) || !DefinesFunction(text, f.function)) {
        Passes(this, Refuse("Functionname is not defined in specified file"));
        return;
    }
    ApplyScript(copy_, f);
    QDialog::accept();
}

// ---- presets ----

PresetDialog::PresetDialog(QWidget* parent, const Preset& preset)
    : QDialog(parent), preset_(preset) {
    setWindowTitle(QString::fromUtf8(preset.caption));
    auto* v = new QVBoxLayout(this);
    // heading and note are optional: a null pointer skips the label.
    if (preset.heading) {
        auto* h = new QLabel(QString::fromUtf8(preset.heading), this);
        h->setWordWrap(true);
        v->addWidget(h);
    }
    auto* form = new QFormLayout;
    for (size_t i = 0; i < preset.fields.size(); ++i) {
        // Field i gets key Param3+i, the same keys the VBScript dialog uses for its parameters.
        // Every field starts empty.
        const std::string key = "Param" + std::to_string(3 + i);
        QLineEdit* e = FieldEdit(this, key.c_str(), "");
        fields_.push_back(e);
        form->addRow(QString::fromUtf8(preset.fields[i].label), e);
    }
    v->addLayout(form);
    if (preset.note) {
        auto* n = new QLabel(QString::fromUtf8(preset.note), this);
        n->setWordWrap(true);
        v->addWidget(n);
    }
    v->addWidget(SetupButtons(this));
}

std::vector<std::string> PresetDialog::values() const {
    std::vector<std::string> out;
    for (const QLineEdit* e : fields_)
        out.push_back(ToStd(e->text()));
    return out;
}

void PresetDialog::accept() {
    // A refusal keeps the dialog open. RunPreset reads values() again after exec.
    if (!Passes(this, CheckPreset(preset_, values()))) return;
    QDialog::accept();
}

bool RunPreset(QWidget* parent, NodeConfig& copy, const Preset& preset, const std::string& root) {
    // start defaults to copy, so an item that is already VBScript reopens with its own values.
    NodeConfig start = copy;
    if (copy.Type != MonitorVbScript) {
        PresetDialog small(parent, preset);
        // Cancelling here returns false before the VBScript dialog opens, with copy unchanged.
        if (UiSeam::get().exec(small) != QDialog::Accepted) return false;
        start = PresetStart(preset, small.values(), root);
    }
    // copy is written only if this dialog's OK passes.
    VbScriptDialog d(parent, copy, start, root);
    return UiSeam::get().exec(d) == QDialog::Accepted;
}

// ---- the table ----

namespace {

// The extra arguments are captured by value and passed between copy and ctx.root, so each D must
// take them in that position. The MonitorEntry argument is ignored.
template <class D, class... Extra> SetupRunner Runner(Extra... extra) {
    return [=](QWidget* parent, NodeConfig& copy, const MonitorEntry&, const PageContext& ctx) {
        D d(parent, copy, extra..., ctx.root);
        return UiSeam::get().exec(d) == QDialog::Accepted;
    };
}

} // namespace

void AddMonitorSetupDialogs(std::map<std::string, SetupRunner>& runners) {
    // operator[] replaces any runner already stored under the same name.
    runners["Disk Space"] = Runner<DiskSpaceDialog>();
    runners["Service"] = Runner<ServiceDialog>();
    runners["File Existence"] = Runner<FileExistenceDialog>();
    runners["Event Log"] = Runner<EventLogDialog>();
    runners["Tcp/Ip"] = Runner<TcpDialog>(int32_t(MonitorTcpIp));
    runners["Pop3 Mailserver"] = Runner<TcpDialog>(int32_t(MonitorPop3));
    runners["Smtp Mailserver"] = Runner<TcpDialog>(int32_t(MonitorSmtp));
    runners["Http/Https"] = Runner<HttpDialog>();
    runners["Ftp"] = Runner<FtpDialog>();
    runners["UNIX Shell Script (RSH)"] = Runner<RshDialog>();
    runners["Database - ODBC"] =
        Runner<OdbcDialog>(int32_t(MonitorOdbc), QStringLiteral("Database - ODBC"));
    runners["Database - MS SQL"] =
        Runner<OdbcDialog>(int32_t(MonitorMsSql), QStringLiteral("Database - MS SQL"));
    runners["Database - Oracle"] = Runner<OracleDialog>();
    // VBScript passes the working copy as both start and target, so the form opens on its current
    // values.
    runners["VBScript"] = [](QWidget* parent, NodeConfig& copy, const MonitorEntry&,
                             const PageContext& ctx) {
        VbScriptDialog d(parent, copy, copy, ctx.root);
        return UiSeam::get().exec(d) == QDialog::Accepted;
    };
    // This loop runs last, so an entry with a preset replaces any runner of the same name set
    // above. Entries for which FindPreset gives null get nothing here. The lambda keeps the Preset
    // pointer, so the preset must outlive the map.
    for (const MonitorEntry& e : MonitorEntries())
        if (const Preset* p = FindPreset(e.preset))
            runners[e.name] = [p](QWidget* parent, NodeConfig& copy, const MonitorEntry&,
                                  const PageContext& ctx) {
                return RunPreset(parent, copy, *p, ctx.root);
            };
}

} // namespace wdl::console
