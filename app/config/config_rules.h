#pragma once

#include "core/utils/path_style.h"

#include <QProcessEnvironment>
#include <QString>

// The rules that turn the process environment into folders, files and addresses. They are pure
// functions of (environment, path style) so that the Windows results can be checked literally on
// any machine; AppConfig applies them to the live environment with the native style.
namespace mosswick::config_rules {

QString appDataPath(const QProcessEnvironment &env, PathStyle style);
QString tokenFilePath(const QProcessEnvironment &env, PathStyle style);
QString installedInfoFile(const QProcessEnvironment &env, PathStyle style);
QString packsDataPath(const QProcessEnvironment &env, PathStyle style);

// The processor architecture as the environment tells it; hostArchitecture is what a POSIX system
// reports when neither Windows variable is set.
QString processorArchitecture(const QProcessEnvironment &env, PathStyle style, const QString &hostArchitecture);
bool is64BitArchitecture(const QString &architecture);
QString programDir(const QProcessEnvironment &env, PathStyle style, bool is64BitOS);
QString pluginInstallPath(const QString &programDir, PathStyle style);
// The folder of the installed plugin bundle: the fixed Windows folder, or its POSIX stand-in under
// ProgramFiles(x86) (else /opt).
QString pluginBundleFolder(const QProcessEnvironment &env, PathStyle style);
// Adobe's common MediaCore plug-ins folder, or its POSIX stand-in under ProgramFiles (else /opt).
QString mediaCoreFolder(const QProcessEnvironment &env, PathStyle style);

// The per-user cache: what can be fetched again and is kept only to show things sooner (the
// banners' HTTP cache, the last catalogue). Windows: "%LOCALAPPDATA%\Mosswick\Cache"; POSIX:
// "$XDG_CACHE_HOME/Mosswick", else "$HOME/.cache/Mosswick".
QString cacheFolder(const QProcessEnvironment &env, PathStyle style);

// The folder that holds the "Logs" folder.
QString logBaseFolder(const QProcessEnvironment &env, PathStyle style);

// A base address from the build, replaced by the environment variable when overrides are allowed
// and the variable is set and not empty. Trailing slashes are dropped.
QString baseAddress(const QProcessEnvironment &env, const QString &variable, const QString &buildValue,
                    bool overridesAllowed);

} // namespace mosswick::config_rules
