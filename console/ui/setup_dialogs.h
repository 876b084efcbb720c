// The monitor setup dialogs beyond Icmp Ping. Each is built on the General
// page's working copy and changes it only when OK passes the dialog's
// checks; the rules live in console/rules.
#pragma once

#include "console/rules/setup_database.h"
#include "console/rules/setup_network.h"
#include "console/rules/setup_script.h"
#include "console/rules/setup_system.h"
#include "console/ui/dialogs.h"
#include "console/ui/setup_registry.h"
#include "console/ui/setup_widgets.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace wdl::console {

// Every dialog here holds copy_ by reference, so the NodeConfig passed in must outlive the dialog.
// The table's runners build each dialog only for the length of one exec.
class DiskSpaceDialog : public QDialog {
  public:
    DiskSpaceDialog(QWidget* parent, NodeConfig& copy, const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    QLineEdit* server_;
    QComboBox* drive_;
    QRadioButton* free_;
    QRadioButton* used_;
    QLineEdit* space_;
    // The logon rows are owned by the dialog and released with it.
    std::unique_ptr<LogonGroup> logon_;
};

class ServiceDialog : public QDialog {
  public:
    ServiceDialog(QWidget* parent, NodeConfig& copy, const std::string& root);
    void accept() override;
    // "...": this computer's services; the chosen ones joined by ";".
    void pickUnits();

  private:
    NodeConfig& copy_;
    QLineEdit* computer_;
    QLineEdit* service_;
    std::unique_ptr<LogonGroup> logon_;
};

class FileExistenceDialog : public QDialog {
  public:
    FileExistenceDialog(QWidget* parent, NodeConfig& copy, const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    QLineEdit* path_;
    QRadioButton* exists_;
    QRadioButton* contains_;
    QLineEdit* match_;
    std::unique_ptr<LogonGroup> logon_;
};

class EventLogDialog : public QDialog {
  public:
    EventLogDialog(QWidget* parent, NodeConfig& copy, const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    QLineEdit* server_;
    QLineEdit* logFile_;
    std::unique_ptr<LogonGroup> logon_;
    QRadioButton* exists_;
    QRadioButton* missing_;
    // Five check boxes, null until the constructor creates them.
    std::array<QCheckBox*, 5> types_{};
    QComboBox* source_;
    QLineEdit* category_;
    QLineEdit* eventId_;
    QLineEdit* user_;
    QCheckBox* matchDescription_;
    QLineEdit* description_;
};

class TcpDialog : public QDialog {
  public:
    // type sits between copy and root, the position where the table's Runner template passes extra
    // arguments. The table registers it with MonitorTcpIp, MonitorPop3 or MonitorSmtp.
    TcpDialog(QWidget* parent, NodeConfig& copy, int32_t type, const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    // Kept so accept() stores the values under the same monitor type the dialog was opened for.
    int32_t type_;
    QLineEdit* server_;
    QLineEdit* port_;
    QCheckBox* send_;
    QLineEdit* command_;
    QCheckBox* match_;
    QLineEdit* response_;
};

// The proxy rows shared by Http/Https and Ftp.
struct ProxyRows {
    // All five pointers start null. AddProxy assigns them, and fields() dereferences every one, so
    // fields() may run only after AddProxy.
    QCheckBox* use = nullptr;
    QLineEdit* proxy = nullptr;
    QCheckBox* auth = nullptr;
    QLineEdit* login = nullptr;
    QLineEdit* password = nullptr;
    // Reads the five rows into a ProxyFields in the order use, proxy, auth, login, password.
    ProxyFields fields() const;
};

class HttpDialog : public QDialog {
  public:
    HttpDialog(QWidget* parent, NodeConfig& copy, const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    QLineEdit* url_;
    QCheckBox* verify_;
    QRadioButton* available_;
    QRadioButton* contains_;
    QPlainTextEdit* match_;
    QCheckBox* siteAuth_;
    QLineEdit* login_;
    QLineEdit* password_;
    // Filled by AddProxy with the Http keys.
    ProxyRows proxy_;
};

class FtpDialog : public QDialog {
  public:
    FtpDialog(QWidget* parent, NodeConfig& copy, const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    QLineEdit* url_;
    QCheckBox* siteAuth_;
    QLineEdit* login_;
    QLineEdit* password_;
    // Filled by AddProxy with the Ftp keys, which differ from Http's.
    ProxyRows proxy_;
};

class RshDialog : public QDialog {
  public:
    RshDialog(QWidget* parent, NodeConfig& copy, const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    QLineEdit* host_;
    QLineEdit* user_;
    QLineEdit* command_;
    QLineEdit* timeout_;
    QLineEdit* match_;
    QRadioButton* success_;
    QRadioButton* error_;
};

class OdbcDialog : public QDialog {
  public:
    // type and caption sit between copy and root, matching the Runner template. The table uses
    // this one dialog for both MonitorOdbc and MonitorMsSql, each with its own caption.
    OdbcDialog(QWidget* parent, NodeConfig& copy, int32_t type, const QString& caption,
               const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    // Passed on to OdbcInitial and ApplyOdbc, so the same fields load and store for either
    // database type.
    int32_t type_;
    QLineEdit* dsn_;
    QLineEdit* login_;
    QLineEdit* password_;
};

class OracleDialog : public QDialog {
  public:
    OracleDialog(QWidget* parent, NodeConfig& copy, const std::string& root);
    void accept() override;

  private:
    NodeConfig& copy_;
    QLineEdit* server_;
    QRadioButton* ping_;
    QRadioButton* logon_;
    QLineEdit* login_;
    QLineEdit* password_;
};

// The table opens it with start equal to copy, and RunPreset opens it with a start built from a
// preset's values.
class VbScriptDialog : public QDialog {
  public:
    // `start` is what the fields show; OK writes into `copy`.
    VbScriptDialog(QWidget* parent, NodeConfig& copy, const NodeConfig& start,
                   const std::string& root);
    void accept() override;
    void view();
    void browse();
    // "&Test": one run of the function through the script host, in wdltry.
    void test();

  private:
    NodeConfig& copy_;
    // Kept for browse(), which falls back to ScriptDirectory(root_) when the file field gives no
    // local directory.
    std::string root_;
    QLineEdit* file_;
    QLineEdit* function_;
    // Five parameter edits keyed Param3 to Param7.
    std::array<QLineEdit*, 5> params_{};
};

// A preset's small dialog: all fields required.
class PresetDialog : public QDialog {
  public:
    // Keeps a reference to preset, so the Preset must outlive the dialog.
    PresetDialog(QWidget* parent, const Preset& preset);
    void accept() override;
    // One string per field, in the order of preset.fields.
    std::vector<std::string> values() const;

  private:
    const Preset& preset_;
    // One edit per preset field, created in the constructor.
    std::vector<QLineEdit*> fields_;
};

// Runs a preset: the small dialog unless the copy already is a VBScript
// item, then the VBScript dialog.
bool RunPreset(QWidget* parent, NodeConfig& copy, const Preset& preset, const std::string& root);

} // namespace wdl::console
