#pragma once

#include "core/utils/path_style.h"

#include <QString>
#include <QStringList>

namespace mosswick {

// What is started with administrator rights: a program and its arguments, never a shell line.
struct ElevatedCommand
{
    QString program;
    QStringList arguments;
};

// How `executable` is started with rights. Windows: PowerShell's Start-Process -Verb RunAs
// raises the consent prompt (PowerShell by its absolute path under systemRoot, the Windows
// folder). POSIX: a process that is already root starts it directly, any other through pkexec.
ElevatedCommand elevationCommand(const QString &executable, const QStringList &arguments, PathStyle style,
                                 bool alreadyElevated, const QString &systemRoot);

// The written -ArgumentList text: each argument quoted for the command line and as a PowerShell
// literal, joined with ", ".
QString elevationArgumentListText(const QStringList &arguments);

// Windows: the Windows folder as the system names it; elsewhere empty.
QString systemRootFolder();

} // namespace mosswick
