/*
 * Writes a desktop entry that starts the running executable for the scheme, then has xdg-mime make
 * that entry the default handler. The text is built first, so an unusable path ends the work
 * before the disk is touched. The file is committed before the caller's wait, since xdg-mime is
 * given only its name.
 */
#include "url_scheme_registration.h"

#include "core/utils/console.h"

#include <QCoreApplication>
#include <QCoro/QCoroProcess>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace mosswick {

namespace {
const QString desktopFileName = QStringLiteral("mosswick-nameapp.desktop");
const QString mimeType = QStringLiteral("x-scheme-handler/nameapp");
} // namespace

QString urlSchemeDesktopFilePath()
{
    // GenericDataLocation honours XDG_DATA_HOME and falls back to ~/.local/share.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(data).filePath(QStringLiteral("applications/") + desktopFileName);
}

QString desktopExecArgument(const QString &executablePath)
{
    // Inside double quotes, ", `, $ and \ take a backslash; the value itself then escapes every
    // backslash once more, and a % is written %% so that it is not a field code.
    QString quoted = QStringLiteral("\"");
    // A $ becomes two backslashes and $: reading the value leaves one backslash, and reading the
    // quotes leaves the plain $. A backslash becomes four for the same reason.
    for (const QChar c : executablePath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$'))
            quoted += QStringLiteral("\\\\") + c;
        else if (c == QLatin1Char('\\'))
            quoted += QStringLiteral("\\\\\\\\");
        else if (c == QLatin1Char('%'))
            quoted += QStringLiteral("%%");
        else
            quoted += c;
    }
    return quoted + QLatin1Char('"');
}

QString urlSchemeDesktopEntry(const QString &executablePath)
{
    // A line break in the path would end the Exec line and let the rest be read as further keys.
    for (const QChar c : executablePath) {
        if (c.category() == QChar::Other_Control)
            return {};
    }
    if (executablePath.isEmpty())
        return {};
    // Both values go into one arg call: chained calls would also replace a %2 that comes from the
    // path.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Mosswick\n"
                          "Exec=%1 %u\n"
                          "NoDisplay=true\n"
                          "Terminal=false\n"
                          "MimeType=%2;\n")
        .arg(desktopExecArgument(executablePath), mimeType);
}

QCoro::Task<bool> registerUrlScheme(std::function<QCoro::Task<>()> beforeDefaultHandler)
{
    const QString entry = urlSchemeDesktopEntry(QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath());
    const QString path = urlSchemeDesktopFilePath();
    if (entry.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        co_return false;
    // QSaveFile replaces the target only on commit, so a failed write leaves an earlier entry
    // whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entry.toUtf8()) < 0 || !file.commit()) {
        consoleLine(QStringLiteral("The nameapp scheme could not be registered: ") + file.errorString());
        co_return false;
    }

    if (beforeDefaultHandler)
        co_await beforeDefaultHandler();
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    // Still true without xdg-mime: the entry is written, though no default is set.
    if (xdgMime.isEmpty())
        co_return true;
    QProcess process;
    process.setProgram(xdgMime);
    process.setArguments({QStringLiteral("default"), desktopFileName, mimeType});
    process.setStandardInputFile(QProcess::nullDevice());
    co_await qCoro(process).start();
    const bool finished = co_await qCoro(process).waitForFinished(std::chrono::seconds(30));
    // A crash or the time limit counts as failure; the exit code means something only after a
    // normal exit.
    co_return finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace mosswick
