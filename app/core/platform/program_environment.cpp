/*
 * Answers three questions about the machine and the process, with the branch chosen at compile
 * time: Windows asks the win32 helpers, other systems use Qt and POSIX calls. The functions keep
 * no state here and can be called in any order.
 */
#include "program_environment.h"

#ifdef _WIN32
#include "win32/system_folders.h"
#else
#include <unistd.h>
#endif

namespace mosswick {

QProcessEnvironment trustedProgramEnvironment()
{
#ifdef _WIN32
    // Starts empty, so the Windows result holds these three variables and nothing else, not even
    // PATH.
    QProcessEnvironment env;
    env.insert(QStringLiteral("ProgramFiles"), QString::fromStdString(win32::programFilesFolder()));
    env.insert(QStringLiteral("ProgramFiles(x86)"), QString::fromStdString(win32::programFilesX86Folder()));
    env.insert(QStringLiteral("PROCESSOR_ARCHITECTURE"), QString::fromStdString(win32::nativeArchitecture()));
    return env;
#else
    return QProcessEnvironment::systemEnvironment();
#endif
}

QString trustedProgramDataFolder()
{
#ifdef _WIN32
    return QString::fromStdString(win32::programDataFolder());
#else
    return QString();
#endif
}

bool isElevatedProcess()
{
#ifdef _WIN32
    return win32::isElevated();
#else
    // The effective user decides, so a process that runs as root for another user counts as
    // elevated.
    return ::geteuid() == 0;
#endif
}

} // namespace mosswick
