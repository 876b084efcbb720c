/*
 * Runs the test tool as a child process and turns how it ends into a TryResult. RunTry starts
 * TryProgram with the mode as its only argument, writes each input line with a newline and closes
 * standard input. It then shows a modal busy box and spins a local event loop until the process
 * finishes, the user cancels or a single-shot timer fires. Cancel and timeout kill the process
 * with SIGKILL and record the reason. The program path is the override set by SetTryProgram, or
 * else wdltry in ProgramDirectory.
 */
#include "console/ui/try_run.h"

#include "platform/plugin_library.h"

#include <QEventLoop>
#include <QProcess>
#include <QProgressDialog>
#include <QTimer>

#include <signal.h>

namespace wdl::console {

namespace {

QString& Override() {
    // A function-local static that SetTryProgram writes; empty means no override.
    static QString path;
    return path;
}

} // namespace

QString TryProgram() {
    if (!Override().isEmpty()) return Override();
    return QString::fromStdString(ProgramDirectory()) + QStringLiteral("/wdltry");
}

void SetTryProgram(const QString& path) {
    Override() = path;
}

TryResult RunTry(QWidget* parent, const QString& mode, const QStringList& inputLines,
                 int timeLimitMs) {
    QProcess process;
    process.setProgram(TryProgram());
    process.setArguments({mode});
    process.start();
    // Allows five seconds to start; on failure the result is NotRun with the path in the text.
    if (!process.waitForStarted(5000))
        return {TryResult::NotRun, QStringLiteral("Unable to start %1").arg(TryProgram())};
    for (const QString& line : inputLines)
        process.write((line + QLatin1Char('\n')).toUtf8());
    // Closing the write channel tells the tool its input has ended.
    process.closeWriteChannel();

    // A range of 0 to 0 gives a busy indicator with no percentage; WindowModal blocks only the
    // parent's window.
    QProgressDialog wait(QStringLiteral("Testing..."), QStringLiteral("Cancel"), 0, 0, parent);
    wait.setObjectName(QStringLiteral("testing"));
    wait.setWindowModality(Qt::WindowModal);
    wait.setMinimumDuration(0);
    QEventLoop loop;
    TryResult::Kind stop = TryResult::NotRun;
    // The reason is recorded before the kill, so once finished quits the loop the cause is known.
    // No signal is sent while there is no process id.
    auto kill = [&](TryResult::Kind why) {
        stop = why;
        if (process.processId() > 0) ::kill(pid_t(process.processId()), SIGKILL);
    };
    // Only finished quits the loop; cancel and timeout kill the process, which in turn leads to
    // finished.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&wait, &QProgressDialog::canceled, &loop, [&] { kill(TryResult::Cancelled); });
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, [&] { kill(TryResult::TimedOut); });
    bound.start(timeLimitMs);
    wait.show();
    // The process may already have ended during the writes, and then finished came before this
    // point; the loop is skipped so it does not wait for a signal that will not come.
    if (process.state() != QProcess::NotRunning) loop.exec();
    wait.reset();
    // The busy box is closed first, then the ended or killed process gets up to five more seconds
    // to be reaped.
    process.waitForFinished(5000);

    if (stop == TryResult::Cancelled) return {stop, QStringLiteral("The test was cancelled")};
    // Integer division: a limit of 30000 ms reads 30 seconds, and 1500 ms reads 1.
    if (stop == TryResult::TimedOut)
        return {stop,
                QStringLiteral("The test did not end within %1 seconds").arg(timeLimitMs / 1000)};
    const QString line = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    // An abnormal exit, such as a crash, or an empty output line gives NotRun.
    if (process.exitStatus() != QProcess::NormalExit || line.isEmpty())
        return {TryResult::NotRun, QStringLiteral("The test ended without a result")};
    // Exit code 0 maps to Passed, 1 to Failed and any other to NotRun, each with the tool's line.
    const int code = process.exitCode();
    return {code == 0   ? TryResult::Passed
            : code == 1 ? TryResult::Failed
                        : TryResult::NotRun,
            line};
}

} // namespace wdl::console
