// The Options sheet (General, Down Time, Logging), the Notification Setup
// sheet (E-mail, Network Messages, Sms, Pager), the SMTP log-on dialog and
// the message format dialog. A page reads its section the first time it is
// shown and writes it in the sheet's OK; a page never shown reads and
// writes nothing. The rules are in console/rules/options_rules.h.
#pragma once

#include "config/downtime.h"
#include "config/globals.h"
#include "console/ui/dialogs.h"

#include <QDialog>
#include <QMessageBox>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

namespace wdl {
struct ConfigStore;
}

namespace wdl::console {

// A page of a global sheet: reads when first shown.
class GlobalPage : public SheetPage {
    Q_OBJECT
  public:
    explicit GlobalPage(ConfigStore& store) : store_(store) {}
    // Reads the section and fills the fields, once.
    void ensureLoaded();
    bool loaded() const { return loaded_; }
    bool leavePage() override { return !loaded_ || check(); }
    void applyPage() override {
        if (loaded_) write();
    }

  protected:
    void showEvent(QShowEvent* e) override;
    virtual void load() = 0;
    virtual bool check() { return true; }
    virtual void write() = 0;
    // The range check of an integer field; false after the message.
    bool checkRange(QLineEdit* edit, long lo, long hi, long& value);
    // True for an empty message; else shows it and puts the focus on `field`.
    bool passes(QWidget* field, const std::string& message, QMessageBox::Icon icon);
    ConfigStore& store_;

  private:
    bool loaded_ = false;
};

// OK/Cancel around tabs with the item sheet's leave rule.
class GlobalSheet : public QDialog {
    Q_OBJECT
  public:
    GlobalSheet(QWidget* parent, const QString& caption);
    void addPage(GlobalPage* page, const QString& title);
    QTabWidget* tabs() const { return tabs_; }
    GlobalPage* page(int i) const;
    void accept() override;

  private:
    QTabWidget* tabs_;
};

// "Options" and "Notification Setup" on the document's store.
GlobalSheet* MakeOptionsSheet(QWidget* parent, ConfigStore& store);
GlobalSheet* MakeNotificationSheet(QWidget* parent, ConfigStore& store);

class CPropPageGlobalGeneral : public GlobalPage {
    Q_OBJECT
  public:
    CPropPageGlobalGeneral(ConfigStore& store);
    QLineEdit* interval;
    QLineEdit* errors;
    QCheckBox* mailOffline;
    QCheckBox* mailOnline;
    QCheckBox* netOffline;
    QCheckBox* netOnline;

  protected:
    void load() override;
    bool check() override;
    void write() override;

  private:
    long interval_ = 0, errors_ = 0;
};

class CPropPageGlobalDownTimes : public GlobalPage {
    Q_OBJECT
  public:
    CPropPageGlobalDownTimes(ConfigStore& store);
    QRadioButton* never;
    QRadioButton* once;
    QRadioButton* weekly;
    QGroupBox* daysGroup;
    QCheckBox* days[7]; // Monday .. Sunday
    QTimeEdit* start;
    QLabel* onLabel;
    QDateEdit* date;
    QLineEdit* hours;
    const DownTimes& stored() const { return data_; }

  protected:
    void load() override;
    bool check() override;
    void write() override;

  private:
    void follow();
    DownTimes data_;
    long hours_ = 0;
};

class CPropPageGlobalLogging : public GlobalPage {
    Q_OBJECT
  public:
    CPropPageGlobalLogging(ConfigStore& store);
    QCheckBox* enabled;
    QLineEdit* path;
    QPushButton* browse;
    QLineEdit* size;
    QRadioButton* backup;
    QRadioButton* stop;

  protected:
    void load() override;
    bool check() override;
    void write() override;

  private:
    void follow();
    void choose();
    long size_ = 0;
};

// A recipient list: the edit, "&Add", the list and "&Remove".
struct RecipientWidgets {
    QLineEdit* edit = nullptr;
    QPushButton* add = nullptr;
    QListWidget* list = nullptr;
    QPushButton* remove = nullptr;
};

class CPropPageGlobalSMTP : public GlobalPage {
    Q_OBJECT
  public:
    CPropPageGlobalSMTP(ConfigStore& store);
    QLineEdit* server;
    QCheckBox* logonRequired;
    QPushButton* settings;
    QComboBox* tlsMode;
    QCheckBox* tlsVerify;
    QLineEdit* sender;
    QLineEdit* senderName;
    QPushButton* format;
    RecipientWidgets recipients;
    QPushButton* sendTest;
    SmtpSettings& data() { return data_; }
    // "Send &Test Message": the page's unsaved settings, one message per
    // recipient of the list, sent by wdltry in a process of its own (the
    // settings and the password go through its standard input).
    void sendTestMessage();
    int smtpPort = 0; // tests: the port of their server

  protected:
    void load() override;
    bool check() override;
    void write() override;

  private:
    SmtpSettings data_;
};

class CPropPageGlobalNetSend : public GlobalPage {
    Q_OBJECT
  public:
    CPropPageGlobalNetSend(ConfigStore& store);
    QPushButton* format;
    RecipientWidgets recipients;

  protected:
    void load() override;
    void write() override;
};

class CPropPageGlobalSms : public GlobalPage {
    Q_OBJECT
  public:
    CPropPageGlobalSms(ConfigStore& store);
    QLineEdit* sender;
    QLineEdit* senderName;
    QPushButton* format;
    RecipientWidgets recipients;

  protected:
    void load() override;
    bool check() override;
    void write() override;
};

class CPropPageGlobalPagerSettings : public GlobalPage {
    Q_OBJECT
  public:
    CPropPageGlobalPagerSettings(ConfigStore& store);
    QComboBox* port;
    QLabel* device;
    QComboBox* baud;
    QComboBox* hwFlow;
    QComboBox* swFlow;
    QRadioButton* tone;
    QRadioButton* pulse;
    QLineEdit* prefix;
    QLineEdit* dialString;

  protected:
    void load() override;
    void write() override;
};

// "SMTP Log on": edits the page's copy; the page's OK writes it.
class SmtpLogonDialog : public QDialog {
    Q_OBJECT
  public:
    // `root` decides whether the password can be changed (its key must be
    // readable by this user).
    SmtpLogonDialog(QWidget* parent, SmtpSettings& data, const std::string& root);
    void accept() override;
    QLineEdit* account;
    QLineEdit* password;
    QLabel* passwordNote; // shown when the password cannot be changed
    QCheckBox* spa;

  private:
    SmtpSettings& data_;
};

enum class FormatKind { Email, Sms, Network };

// "Message Format": OK writes the kind's section at once.
class CMessageFormatDialog : public QDialog {
    Q_OBJECT
  public:
    CMessageFormatDialog(QWidget* parent, ConfigStore& store, FormatKind kind);
    void accept() override;
    QLineEdit* subject;
    QPlainTextEdit* message;
    QRadioButton* plain;
    QRadioButton* html;

  private:
    ConfigStore& store_;
    FormatKind kind_;
};

} // namespace wdl::console
