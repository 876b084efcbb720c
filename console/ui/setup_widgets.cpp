/*
 * Builds the widgets the setup dialogs are made of, naming each after the key it writes, and keeps
 * typed or pasted text on one line. A dialog calls SetupForm first and FinishSetup last:
 * FinishSetup appends the OK/Cancel box to the vertical layout that SetupForm put on the dialog.
 * GroupRadios makes exclusive groups whose single Tab stop follows the checked button. Passes
 * turns a failed Verdict into a message through UiSeam. LogonGroup bundles the log-on radios and
 * fields and keeps the fields enabled only for an own account.
 */
#include "console/ui/setup_widgets.h"

#include "console/ui/ui_seam.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace wdl::console {

namespace {

bool HasBreak(const QString& t) {
    return t.contains(QLatin1Char('\r')) || t.contains(QLatin1Char('\n'));
}

// Each break becomes exactly one blank, so the text keeps its length and saved positions stay
// valid: "a\r\nb" becomes "a  b".
QString Blanked(QString t) {
    t.replace(QLatin1Char('\r'), QLatin1Char(' '));
    t.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return t;
}

// Enter in a match area confirms the dialog instead of breaking the line.
class NoEnter : public QObject {
  public:
    using QObject::QObject;
    // Only Return and Enter key presses are handled; every other event passes through to the area.
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // Looks in the dialog holding the watched widget for its enabled default button (OK from
        // SetupButtons) and clicks it, so the dialog's accept and its checks run.
        if (auto* w = qobject_cast<QWidget*>(watched))
            if (auto* d = qobject_cast<QDialog*>(w->window())) {
                for (QPushButton* b : d->findChildren<QPushButton*>())
                    if (b->isDefault() && b->isEnabled()) {
                        b->click();
                        break;
                    }
            }
        // The key is swallowed even when no default button is found, so it never reaches the area
        // as a line break.
        return true;
    }
};

} // namespace

QLineEdit* FieldEdit(QWidget* parent, const char* key, const std::string& text) {
    auto* e = new QLineEdit(ToQ(text), parent);
    e->setObjectName(QString::fromLatin1(key));
    e->setMaxLength(int(kTextWidth));
    // The field itself is the connection context, so the handler goes away with the field.
    QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& t) {
        if (!HasBreak(t)) return;
        // setText would move the cursor to the end; the old position is restored, and it fits
        // because Blanked keeps the length. setText fires textChanged again, but the new text has
        // no break and returns early.
        const int at = e->cursorPosition();
        e->setText(Blanked(t));
        e->setCursorPosition(at);
    });
    return e;
}

QLineEdit* PasswordEdit(QWidget* parent, const char* key, const std::string& text) {
    QLineEdit* e = FieldEdit(parent, key, text);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

QPlainTextEdit* MatchArea(QWidget* parent, const char* key, const std::string& text) {
    auto* a = new QPlainTextEdit(ToQ(text), parent);
    a->setObjectName(QString::fromLatin1(key));
    a->setTabChangesFocus(true);
    // The area is capped at four text lines high.
    a->setMaximumHeight(a->fontMetrics().lineSpacing() * 4);
    // The filter is parented to the area, so it is deleted with it.
    a->installEventFilter(new NoEnter(a));
    QObject::connect(a, &QPlainTextEdit::textChanged, a, [a] {
        const QString t = a->toPlainText();
        // Paragraph separators are treated like CR and LF.
        if (!HasBreak(t) && !t.contains(QChar::ParagraphSeparator)) return;
        QString clean = Blanked(t);
        clean.replace(QChar::ParagraphSeparator, QLatin1Char(' '));
        // setPlainText resets the cursor, so its position is saved first and later clamped to the
        // new length.
        const int at = a->textCursor().position();
        a->setPlainText(clean);
        QTextCursor c = a->textCursor();
        c.setPosition(std::min<int>(at, int(clean.size())));
        a->setTextCursor(c);
    });
    return a;
}

std::string AreaText(const QPlainTextEdit* area) {
    return ToStd(area->toPlainText());
}

QFormLayout* SetupForm(QDialog* d) {
    auto* v = new QVBoxLayout(d);
    auto* form = new QFormLayout;
    v->addLayout(form);
    return form;
}

void FinishSetup(QDialog* d) {
    // The cast relies on SetupForm having given the dialog a QVBoxLayout, so FinishSetup must come
    // after it.
    static_cast<QVBoxLayout*>(d->layout())->addWidget(SetupButtons(d));
}

QCheckBox* CheckField(QWidget* parent, const QString& text, const char* name, bool on) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setChecked(on);
    return c;
}

QRadioButton* RadioField(QWidget* parent, const QString& text, const char* name) {
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(QString::fromLatin1(name));
    return r;
}

QLabel* NoteLabel(QWidget* parent, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

QDialogButtonBox* SetupButtons(QDialog* d) {
    auto* b = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, d);
    b->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    b->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    // Making OK the default lets Enter confirm, and NoEnter relies on finding it.
    b->button(QDialogButtonBox::Ok)->setDefault(true);
    // QDialog::accept is virtual, so a dialog that overrides accept gets its own checks run when
    // OK is pressed.
    QObject::connect(b, &QDialogButtonBox::accepted, d, &QDialog::accept);
    QObject::connect(b, &QDialogButtonBox::rejected, d, &QDialog::reject);
    return b;
}

void GroupRadios(QWidget* parent, std::initializer_list<QRadioButton*> radios) {
    // A QButtonGroup is exclusive by default; it is parented to parent and lives as long as it
    // does.
    auto* group = new QButtonGroup(parent);
    for (QRadioButton* r : radios)
        group->addButton(r);
    // Tab stops at the chosen button of a group only; the arrow keys move
    // between its buttons.
    auto sync = [group] {
        for (QAbstractButton* b : group->buttons())
            b->setFocusPolicy(b->isChecked() ? Qt::StrongFocus : Qt::ClickFocus);
    };
    // Any toggle re-runs sync, so checking a button after grouping moves the Tab stop to it. The
    // direct call covers the state before anything is checked, when every button gets ClickFocus.
    for (QRadioButton* r : radios)
        QObject::connect(r, &QRadioButton::toggled, group, sync);
    sync();
}

bool Passes(QWidget* parent, const Verdict& v) {
    if (v.ok()) return true;
    // errorIcon picks the critical icon; otherwise the box has no icon.
    UiSeam::get().message(parent, ToQ(v.text),
                          v.errorIcon ? QMessageBox::Critical : QMessageBox::NoIcon);
    return false;
}

// The widgets are parented to parent, which owns them; LogonGroup keeps raw pointers to them.
LogonGroup::LogonGroup(QWidget* parent, QFormLayout* form, const LogonFields& f) {
    service_ = new QRadioButton(
        QObject::tr("&Log on with same account as service account (default)"), parent);
    service_->setObjectName(QStringLiteral("ParamIsLogin=0"));
    account_ = new QRadioButton(QObject::tr("&This account:"), parent);
    account_->setObjectName(QStringLiteral("ParamIsLogin=1"));
    login_ = FieldEdit(parent, "ParamLogin", f.login);
    password_ = PasswordEdit(parent, "ParamPassword", f.password);
    // The group is built before one button is checked, so the toggled signal sets the Tab stop.
    GroupRadios(parent, {service_, account_});
    (f.thisAccount ? account_ : service_)->setChecked(true);
    form->addRow(service_);
    form->addRow(account_, login_);
    form->addRow(QObject::tr("Password:"), password_);
    // The connection's context is parent, but the lambda uses this, so the LogonGroup must live as
    // long as parent.
    QObject::connect(account_, &QRadioButton::toggled, parent, [this] { sync(); });
    sync();
}

void LogonGroup::sync() {
    // Login and password are editable only while "This account" is chosen; fields() still reads
    // them when they are disabled.
    login_->setEnabled(account_->isChecked());
    password_->setEnabled(account_->isChecked());
}

LogonFields LogonGroup::fields() const {
    // The values follow the LogonFields member order: thisAccount, login, password.
    return {account_->isChecked(), ToStd(login_->text()), ToStd(password_->text())};
}

} // namespace wdl::console
