// Runs tools/wdltry for a test button: the values go to its standard input,
// a modal "Testing..." box with Cancel waits for it while the window keeps
// painting, and Cancel or the time bound kills it by its process id.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace wdl::console {

struct TryResult {
    enum Kind { Passed, Failed, NotRun, Cancelled, TimedOut } kind = NotRun;
    QString text; // the tool's line, or why it gave none
};

// The tool beside the program; tests point it elsewhere.
QString TryProgram();
void SetTryProgram(const QString& path);

TryResult RunTry(QWidget* parent, const QString& mode, const QStringList& inputLines,
                 int timeLimitMs);

} // namespace wdl::console
