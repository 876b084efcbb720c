// The console's dialogs: the folder dialog, the notices, the item property
// sheet with its General page, the Icmp Ping setup dialog and the About box;
// and Open link. The rules they apply live in console/core; these classes
// only show fields and hand their texts over.
#pragma once

#include "config/config_node.h"
#include "console/core/general_page.h"

#include <QDialog>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;
class QTabWidget;

namespace wdl::console {

// What pages and setup dialogs need beyond the node.
struct PageContext {
    std::string root;      // installation root
    std::string prefsFile; // the console's wrdprefs.ini
};

// The preferences file: the per-user configuration directory + "orvanta/".
std::string PreferencesFile();

// Folder dialog: one name; OK stays disabled while the name is blank.
class FolderDialog : public QDialog {
    Q_OBJECT
  public:
    FolderDialog(QWidget* parent, const QString& caption, const QString& name);
    QString name() const;
    QLineEdit* nameEdit() const { return edit_; }
    QDialogButtonBox* buttons() const { return buttons_; }

  private:
    QLineEdit* edit_;
    QDialogButtonBox* buttons_;
};

// A notice with "Don't show this message next time".
class NoticeDialog : public QDialog {
    Q_OBJECT
  public:
    NoticeDialog(QWidget* parent, const QString& text);
    QCheckBox* dontShow() const { return box_; }

  private:
    QCheckBox* box_;
};
// Shows the notice unless its key says not to; OK writes the box's state.
void ShowNotice(QWidget* parent, const PageContext& ctx, NoticeKind kind, const char* key);

// A page of the item sheet.
class SheetPage : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;
    // Another page is chosen or OK is pressed while this one shows: false
    // keeps the page (after telling the user why).
    virtual bool leavePage() { return true; }
    // The sheet closes with OK: write the fields into the node.
    virtual void applyPage() {}
};

// What every sheet does with its pages: a page that refuses to be left
// (leavePage false) stays current; OK asks the current page, then applies
// every page.
void GuardPageLeave(QTabWidget* tabs);
// Every page title shows whole, without scroll arrows (which would also
// take a Tab stop of their own), however many pages the sheet has.
void ShowAllTitles(QTabWidget* tabs);
// The first field of `page` takes the focus, also before its window is
// shown, so a sheet opens ready for typing instead of on its row of titles.
void FocusFirstField(QWidget* page);
bool ApplyPages(QTabWidget* tabs);

// The item property sheet ("Add Server", "Server Properties"): a tab per
// page, OK and Cancel, no Apply. Later pages register a factory.
class ItemSheet : public QDialog {
    Q_OBJECT
  public:
    using PageFactory =
        std::function<SheetPage*(ConfigNode& node, const PageContext& ctx, QString& title)>;
    static std::vector<PageFactory>& ExtraPages();

    ItemSheet(QWidget* parent, const QString& caption, ConfigNode& node, const PageContext& ctx);
    QTabWidget* tabs() const { return tabs_; }
    SheetPage* page(int i) const;
    void accept() override;

  private:
    QTabWidget* tabs_;
};

// Setup dialog of a monitor entry: true when confirmed with OK (the copy
// then holds the new type and parameters). Entries without one are
// registered by the issues that bring their checks.
using SetupRunner =
    std::function<bool(QWidget* parent, NodeConfig& copy, const MonitorEntry&, const PageContext&)>;
std::map<std::string, SetupRunner>& SetupDialogs();

class CPropPageServerProps : public SheetPage {
    Q_OBJECT
  public:
    CPropPageServerProps(ConfigNode& node, const PageContext& ctx);
    bool leavePage() override;
    void applyPage() override;
    // The combo's confirmed choice (also "&Setup...").
    void chooseMonitor(const QString& text);

    QComboBox* monitor() const { return monitor_; }
    QLineEdit* displayName() const { return name_; }
    QLineEdit* interval() const { return interval_; }
    QLineEdit* errors() const { return errors_; }
    const NodeConfig& workingCopy() const { return copy_; }

  private:
    ConfigNode& node_;
    PageContext ctx_;
    NodeConfig copy_;
    QComboBox* monitor_;
    QLineEdit* name_;
    QLineEdit* interval_;
    QLineEdit* errors_;
};

class PingDialog : public QDialog {
    Q_OBJECT
  public:
    PingDialog(QWidget* parent, NodeConfig& copy);
    void accept() override;
    QLineEdit* server() const { return server_; }
    QLineEdit* timeout() const { return timeout_; }
    QLineEdit* count() const { return count_; }

  private:
    NodeConfig& copy_;
    QLineEdit* server_;
    QLineEdit* timeout_;
    QLineEdit* count_;
};

// Open link: the desktop's handler, else xdg-open. Above 32 on success,
// else 2 (no such file) or 31 (nothing would open it).
int OpenLink(const QString& target);
// "Unable to open hyperlink:\n\n" and the reason for the code.
QString HyperlinkFailure(int code);

inline constexpr const char* kSupportPage = "https://www.orvanta.example/support/wardline";
inline constexpr const char* kSupportMail = "mailto:support@orvanta.example";

class AboutDialog : public QDialog {
    Q_OBJECT
  public:
    explicit AboutDialog(QWidget* parent);
};

} // namespace wdl::console
