/*
 * Works out folders, files and addresses as chains of fallbacks: variables are tried in a set
 * order and a fixed or home-based path ends the chain. The token file, the installed-plugins file
 * and the packs folder all hang on appDataPath(), so a change there moves the three together.
 * Joined paths follow the style passed in, not that of the host, which lets either style be
 * computed on any system.
 */
#include "config_rules.h"

#include <QDir>

namespace mosswick::config_rules {

namespace {
// With HOME unset or empty, the answer is the home folder Qt reports for the running process, so
// the result then no longer depends on env alone.
QString posixHome(const QProcessEnvironment &env)
{
    const QString home = env.value(QStringLiteral("HOME"));
    return home.isEmpty() ? QDir::homePath() : home;
}
// A folder below a program-files folder: on Windows always below the given fixed folder, elsewhere
// below the folder the environment variable names (else /opt).
QString fixedProgramFolder(const QProcessEnvironment &env, PathStyle style, const QString &windowsFolder,
                           const QString &variable, const QStringList &pieces)
{
    const QString programFiles = style == PathStyle::Windows ? windowsFolder
                                 : env.contains(variable)    ? env.value(variable)
                                                             : QStringLiteral("/opt");
    return joinPath(style, QStringList{programFiles} + pieces);
}

} // namespace

QString appDataPath(const QProcessEnvironment &env, PathStyle style)
{
    // Checked before the style, so APPDATA also wins on POSIX, ahead of XDG_DATA_HOME.
    if (env.contains(QStringLiteral("APPDATA")))
        return env.value(QStringLiteral("APPDATA"));
    if (style == PathStyle::Windows) {
        // Assumes the usual place of profiles on drive C: USERNAME "sam" gives
        // C:\Users\sam\AppData\Roaming.
        if (env.contains(QStringLiteral("USERNAME")))
            return QStringLiteral("C:\\Users\\") + env.value(QStringLiteral("USERNAME")) +
                   QStringLiteral("\\AppData\\Roaming");
        // Without a user name the profile folder is the next best witness of whose data this is.
        if (env.contains(QStringLiteral("USERPROFILE")))
            return joinPath(style, {env.value(QStringLiteral("USERPROFILE")), QStringLiteral("AppData"),
                                    QStringLiteral("Roaming")});
        return QStringLiteral("C:\\Users\\Default\\AppData\\Roaming");
    }
    // value() gives an empty string for an unset variable too, so unset and empty both fall
    // through to ~/.local/share, as the XDG rules ask.
    const QString dataHome = env.value(QStringLiteral("XDG_DATA_HOME"));
    if (!dataHome.isEmpty())
        return dataHome;
    return joinPath(style, {posixHome(env), QStringLiteral(".local"), QStringLiteral("share")});
}

QString tokenFilePath(const QProcessEnvironment &env, PathStyle style)
{
    return joinPath(style, {appDataPath(env, style), QStringLiteral("TallowMere"), QStringLiteral("auth_token.json")});
}

QString installedInfoFile(const QProcessEnvironment &env, PathStyle style)
{
    return joinPath(style,
                    {appDataPath(env, style), QStringLiteral("TallowMere"), QStringLiteral("installed_plugins.json")});
}

QString packsDataPath(const QProcessEnvironment &env, PathStyle style)
{
    return joinPath(style, {appDataPath(env, style), QStringLiteral("TallowMereData")});
}

QString processorArchitecture(const QProcessEnvironment &env, PathStyle style, const QString &hostArchitecture)
{
    // Windows sets this variable only for a 32-bit process on a 64-bit system, where
    // PROCESSOR_ARCHITECTURE says "x86". Reading it first yields the machine's architecture, not
    // the process's.
    if (env.contains(QStringLiteral("PROCESSOR_ARCHITEW6432")))
        return env.value(QStringLiteral("PROCESSOR_ARCHITEW6432"));
    if (env.contains(QStringLiteral("PROCESSOR_ARCHITECTURE")))
        return env.value(QStringLiteral("PROCESSOR_ARCHITECTURE"));
    // An empty answer on Windows counts as not 64-bit in is64BitArchitecture(), which sends
    // programDir() down its 32-bit branch.
    return style == PathStyle::Windows ? QString() : hostArchitecture;
}

bool is64BitArchitecture(const QString &architecture)
{
    const QString upper = architecture.toUpper();
    // Any name that holds "64" counts, whatever its letter case: "amd64", "arm64" and "x86_64"
    // give true; "x86", "i386" and an empty string give false.
    return upper == QLatin1String("AMD64") || upper == QLatin1String("ARM64") || upper.contains(QLatin1String("64"));
}

QString programDir(const QProcessEnvironment &env, PathStyle style, bool is64BitOS)
{
    const QString programFiles = QStringLiteral("ProgramFiles");
    const QString programFilesX86 = QStringLiteral("ProgramFiles(x86)");
    // The variables are tried before the style is looked at, so a POSIX run can be pointed
    // elsewhere too; /opt and the C: folders serve only when no matching variable is set.
    if (is64BitOS) {
        if (env.contains(programFiles))
            return env.value(programFiles);
    } else {
        if (env.contains(programFilesX86))
            return env.value(programFilesX86);
        // A 32-bit Windows normally has no ProgramFiles(x86), so this is the check that answers
        // there.
        if (env.contains(programFiles))
            return env.value(programFiles);
    }
    if (style == PathStyle::Posix)
        return QStringLiteral("/opt");
    return is64BitOS ? QStringLiteral("C:\\Program Files") : QStringLiteral("C:\\Program Files (x86)");
}

QString pluginInstallPath(const QString &programDir, PathStyle style)
{
    // A programDir of C:\Program Files gives C:\Program Files\Common Files\Adobe\CEP\extensions.
    return joinPath(style, {programDir, QStringLiteral("Common Files"), QStringLiteral("Adobe"), QStringLiteral("CEP"),
                            QStringLiteral("extensions")});
}

QString pluginBundleFolder(const QProcessEnvironment &env, PathStyle style)
{
    return fixedProgramFolder(env, style, QStringLiteral("C:\\Program Files (x86)"), QStringLiteral("ProgramFiles(x86)"),
                              {QStringLiteral("Common Files"), QStringLiteral("Adobe"), QStringLiteral("CEP"),
                               QStringLiteral("extensions"), QStringLiteral("com.quennet.Tallowford")});
}

QString mediaCoreFolder(const QProcessEnvironment &env, PathStyle style)
{
    // In POSIX style without ProgramFiles this gives /opt/Adobe/Common/Plug-ins/7.0/MediaCore.
    return fixedProgramFolder(env, style, QStringLiteral("C:\\Program Files"), QStringLiteral("ProgramFiles"),
                              {QStringLiteral("Adobe"), QStringLiteral("Common"), QStringLiteral("Plug-ins"),
                               QStringLiteral("7.0"), QStringLiteral("MediaCore")});
}

QString cacheFolder(const QProcessEnvironment &env, PathStyle style)
{
    if (style == PathStyle::Windows) {
        // Three sources in turn: LOCALAPPDATA, the profile folder, then a path built from the user
        // name. The profile comes before the name here, the reverse of appDataPath(). With none of
        // them set the result is C:\Users\Default\AppData\Local\Mosswick\Cache.
        QString local = env.value(QStringLiteral("LOCALAPPDATA"));
        if (local.isEmpty() && env.contains(QStringLiteral("USERPROFILE")))
            local = joinPath(style, {env.value(QStringLiteral("USERPROFILE")), QStringLiteral("AppData"), QStringLiteral("Local")});
        if (local.isEmpty())
            local = QStringLiteral("C:\\Users\\") + env.value(QStringLiteral("USERNAME"), QStringLiteral("Default"))
                    + QStringLiteral("\\AppData\\Local");
        return joinPath(style, {local, QStringLiteral("Mosswick"), QStringLiteral("Cache")});
    }
    const QString cacheHome = env.value(QStringLiteral("XDG_CACHE_HOME"));
    if (!cacheHome.isEmpty())
        return joinPath(style, {cacheHome, QStringLiteral("Mosswick")});
    return joinPath(style, {posixHome(env), QStringLiteral(".cache"), QStringLiteral("Mosswick")});
}

QString logBaseFolder(const QProcessEnvironment &env, PathStyle style)
{
    // One fixed folder for all users of the machine; env is not read in this style. Windows
    // accepts the forward slashes.
    if (style == PathStyle::Windows)
        return QStringLiteral("C:/temp/Mosswick");
    const QString stateHome = env.value(QStringLiteral("XDG_STATE_HOME"));
    if (!stateHome.isEmpty())
        return joinPath(style, {stateHome, QStringLiteral("Mosswick")});
    return joinPath(style, {posixHome(env), QStringLiteral(".local"), QStringLiteral("state"), QStringLiteral("Mosswick")});
}

QString baseAddress(const QProcessEnvironment &env, const QString &variable, const QString &buildValue,
                    bool overridesAllowed)
{
    QString address = buildValue;
    if (overridesAllowed && !env.value(variable).isEmpty())
        address = env.value(variable);
    // Runs after the choice, so build values and overrides are trimmed alike. It is a loop because
    // a value may end in several slashes; one made up of slashes alone ends up empty, which also
    // stops the loop.
    while (address.endsWith(QLatin1Char('/')))
        address.chop(1);
    return address;
}

} // namespace mosswick::config_rules
