// Building blocks of the monitor setup dialogs. Every field's objectName is
// the key it writes ("ParamServer"; a byte-code character as
// "ParamByteCodes2", a radio button as key=value), so tests and the
// keyboard chain name fields the way the tree file does.
#pragma once

#include "console/rules/setup_common.h"
#include "console/rules/setup_system.h"

#include <QDialog>
#include <QString>

#include <initializer_list>

class QCheckBox;
class QDialogButtonBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace wdl::console {

inline QString ToQ(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string ToStd(const QString& s) {
    return s.toStdString();
}

// A single-line field: a pasted CR or LF becomes a blank at once.
QLineEdit* FieldEdit(QWidget* parent, const char* key, const std::string& text);
// Masked; the platform style blocks copying it out.
QLineEdit* PasswordEdit(QWidget* parent, const char* key, const std::string& text);
// A multi-line area that takes no Enter (a line break would split the
// stored value) and passes Tab on.
QPlainTextEdit* MatchArea(QWidget* parent, const char* key, const std::string& text);
std::string AreaText(const QPlainTextEdit* area);

// A dialog's column: a form on top; FinishSetup adds the buttons below.
QFormLayout* SetupForm(QDialog* dialog);
void FinishSetup(QDialog* dialog);
QCheckBox* CheckField(QWidget* parent, const QString& text, const char* name, bool on);
QRadioButton* RadioField(QWidget* parent, const QString& text, const char* name);
// A word-wrapped text.
QLabel* NoteLabel(QWidget* parent, const QString& text);

// OK (the default button, so Enter confirms) and Cancel.
QDialogButtonBox* SetupButtons(QDialog* dialog);
// Makes the radio buttons one exclusive group of their own (buttons that
// merely share a parent would all be one group).
void GroupRadios(QWidget* parent, std::initializer_list<QRadioButton*> radios);
// Shows a refusal; true when the dialog may close.
bool Passes(QWidget* parent, const Verdict& verdict);

// The log-on group of Disk Space, Service, File Existence and Event Log.
class LogonGroup {
  public:
    LogonGroup(QWidget* parent, QFormLayout* form, const LogonFields& f);
    LogonFields fields() const;

  private:
    void sync();
    QRadioButton* service_;
    QRadioButton* account_;
    QLineEdit* login_;
    QLineEdit* password_;
};

} // namespace wdl::console
