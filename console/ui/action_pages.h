// Pages two to five of the item sheet (messages, SMS and pager, programs,
// reboot/restart) and the recipient list dialog. Each page writes the node
// only in the sheet's OK; the rules are in console/rules/action_rules.h.
#pragma once

#include "console/rules/action_rules.h"
#include "console/ui/dialogs.h"

#include <QDialog>

#include <array>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace wdl::console {

// Adds the four pages to every item sheet (once, however often called).
void RegisterActionPages();

class CRecipientDialog : public QDialog {
    Q_OBJECT
  public:
    // Edits `list` (the ";" text); Cancel leaves it as it was.
    CRecipientDialog(QWidget* parent, RecipientKind kind, std::string& list);
    void accept() override;
    // false when the typed entry was refused with a message.
    bool addEntry();
    QLineEdit* edit;
    QPushButton* add;
    QPushButton* remove;
    QListWidget* entries;

  private:
    RecipientKind kind_;
    std::string& list_;
};

// One notification block: the check box, global/customized and "Setup...".
struct NotifyBlock {
    QCheckBox* enabled = nullptr;
    QRadioButton* global = nullptr;
    QRadioButton* custom = nullptr;
    QPushButton* setup = nullptr;
    std::string list; // the page's copy
    RecipientKind kind = RecipientKind::Email;
};

class CPropPageServerMessages : public SheetPage {
    Q_OBJECT
  public:
    explicit CPropPageServerMessages(ConfigNode& node);
    void applyPage() override;
    std::array<NotifyBlock, 4> blocks; // mail off/on, network off/on

  private:
    ConfigNode& node_;
};

struct PagerBlock {
    QCheckBox* enabled = nullptr;
    QLineEdit* number = nullptr;
    QLabel* dial = nullptr;
};

class CPropPageServerPager : public SheetPage {
    Q_OBJECT
  public:
    CPropPageServerPager(ConfigNode& node, const PageContext& ctx);
    void applyPage() override;
    std::array<NotifyBlock, 2> sms; // off/on
    std::array<PagerBlock, 2> pager;

  private:
    ConfigNode& node_;
};

struct ProgramBlock {
    QCheckBox* enabled = nullptr;
    QLineEdit* path = nullptr;
    QPushButton* browse = nullptr;
};

class CPropPageServerPrograms : public SheetPage {
    Q_OBJECT
  public:
    CPropPageServerPrograms(ConfigNode& node, const PageContext& ctx);
    bool leavePage() override;
    void applyPage() override;
    std::array<ProgramBlock, 4> lines; // exe off/on, vbs off/on

  private:
    ConfigNode& node_;
    PageContext ctx_;
};

class CPropPageServerRestart : public SheetPage {
    Q_OBJECT
  public:
    explicit CPropPageServerRestart(ConfigNode& node);
    bool leavePage() override;
    void applyPage() override;
    void choose(RestartChoice choice);
    QRadioButton* none;
    QRadioButton* reboot;
    QRadioButton* service;
    QLineEdit* computer;
    QLineEdit* onComputer;
    QLineEdit* services;
    QPushButton* listServices; // "..." beside the services

  private:
    RestartChoice choice() const;
    void pickServices();
    ConfigNode& node_;
};

} // namespace wdl::console
