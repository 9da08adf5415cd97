#pragma once

// The nameapp scheme registered for the current user, so that a nameapp link opened by the
// desktop starts this program or, through it, reaches the running one. On Linux a desktop entry
// handles x-scheme-handler/nameapp; xdg-mime makes it the default where it is installed.

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace mosswick {

// The desktop entry's file: $XDG_DATA_HOME/applications (else ~/.local/share/applications).
QString urlSchemeDesktopFilePath();

// The executable path as one Exec argument: quoted and escaped by the desktop entry rules.
QString desktopExecArgument(const QString &executablePath);

// The whole entry; empty when the path cannot be written into one (a line break in it).
QString urlSchemeDesktopEntry(const QString &executablePath);

// Writes the entry for the running executable (every start, so a moved program is found again)
// and makes it the default handler. Not awaited by the start-up: failures only yield false.
// The entry is written at once; xdg-mime (a shell script that runs several more programs) starts
// only when beforeDefaultHandler, if given, has completed, so that it can wait for the window.
QCoro::Task<bool> registerUrlScheme(std::function<QCoro::Task<>()> beforeDefaultHandler = {});

} // namespace mosswick
