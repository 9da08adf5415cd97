#pragma once

#include "core/utils/start_arguments.h"

#include <QString>
#include <QStringList>

namespace mosswick::helperCommandLine {

// The installer helper's command line, written by UacService and read by InstallerHelper: one
// place for both sides. The flag that starts the helper (installerHelperFlag) comes first.
inline const QString modeOption = QStringLiteral("--mode");
inline const QString installMode = QStringLiteral("install");
inline const QString uninstallMode = QStringLiteral("uninstall");
inline const QString zipPathOption = QStringLiteral("--zip-path");
inline const QString outputPathOption = QStringLiteral("--output-path");
// The SHA-256 of the archive as the application verified it after the download; the helper
// extracts only bytes with that digest.
inline const QString digestOption = QStringLiteral("--sha256");
// The paths to remove, joined with ',' (a path with a comma cannot be handed over).
inline const QString pathsOption = QStringLiteral("--paths");

inline QStringList installArguments(const QString &zipPath, const QString &outputFolder, const QString &sha256 = {})
{
    QStringList arguments{installerHelperFlag, modeOption, installMode, zipPathOption, zipPath, outputPathOption,
                          outputFolder};
    if (!sha256.isEmpty())
        arguments << digestOption << sha256;
    return arguments;
}

inline QStringList uninstallArguments(const QStringList &paths)
{
    return {installerHelperFlag, modeOption, uninstallMode, pathsOption, paths.join(QLatin1Char(','))};
}

} // namespace mosswick::helperCommandLine
