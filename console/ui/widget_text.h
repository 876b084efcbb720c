// Small helpers of the console's pages: texts between Qt and the store,
// objectNames, and the OK/Cancel row of a dialog.
#pragma once

#include "config/config_node.h"
#include "config/text_clean.h"
#include "console/core/console_document.h"

#include <QLineEdit>
#include <QString>

#include <string>

class QDialog;
class QDialogButtonBox;
class QLabel;

namespace wdl::console {

inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
inline std::string S(const QString& s) {
    return s.toStdString();
}
// A typed text goes into the file on one line, cut to `width` bytes.
inline std::string Line(const QLineEdit* e, size_t width = kTextWidth) {
    return CutToWidth(CleanText(S(e->text())), width);
}
// objectName = the key the widget edits.
template <class W> W* Named(W* w, const QString& name) {
    w->setObjectName(name);
    return w;
}
template <class W> W* Named(W* w, const char* name) {
    return Named(w, QString::fromLatin1(name));
}

// Line breaks pasted into the one-line edits below `root` become blanks at
// once, so what the user sees is what goes into the file.
inline void KeepOnOneLine(QWidget* root) {
    for (QLineEdit* e : root->findChildren<QLineEdit*>()) {
        QObject::connect(e, &QLineEdit::textChanged, e, [e](const QString& text) {
            if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) return;
            QString flat = text;
            flat.replace(QLatin1Char('\r'), QLatin1Char(' '))
                .replace(QLatin1Char('\n'), QLatin1Char(' '));
            const int at = e->cursorPosition();
            e->setText(flat);
            e->setCursorPosition(at);
        });
    }
}

// OK and Cancel bound to accept() and reject().
QDialogButtonBox* OkCancel(QDialog* d);

// A label whose letter reaches `buddy`: a form row whose field is a layout
// (a field with a note beside it) gets no buddy of its own, and its label
// would show the "&" instead.
QLabel* BuddyLabel(QWidget* parent, const QString& text, QWidget* buddy);

} // namespace wdl::console
