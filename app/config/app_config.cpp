/*
 * Applies the rules of config_rules to the running process, handing them the current environment,
 * the native path style and the build's constants. Pages and endpoints are a fixed path appended
 * to webBase() or apiBase(), so a changed base moves all that hang on it. Reading
 * pluginInstallPath() runs programDir(), is64BitOS() and processorArchitecture() in turn, which
 * also writes a console line.
 */
#include "app_config.h"

#include "build_settings.h"
#include "config_rules.h"
#include "core/platform/program_environment.h"
#include "core/utils/console.h"

#include <QProcessEnvironment>
#include <QSysInfo>

namespace mosswick {

namespace {
QProcessEnvironment env()
{
    return QProcessEnvironment::systemEnvironment();
}

// Guards the base addresses and the helper's log folder: when it is false, their variables are
// ignored and the build's values stand. The folder rules take no such flag and follow the
// environment in every build.
constexpr bool overridesAllowed = MOSSWICK_ENV_OVERRIDES != 0;
} // namespace

QString AppConfig::webBase()
{
    return config_rules::baseAddress(env(), QStringLiteral("MOSSWICK_WEB_BASE"),
                                     QStringLiteral(MOSSWICK_BUILD_WEB_BASE), overridesAllowed);
}

QString AppConfig::apiBase()
{
    return config_rules::baseAddress(env(), QStringLiteral("MOSSWICK_API_BASE"),
                                     QStringLiteral(MOSSWICK_BUILD_API_BASE), overridesAllowed);
}

QString AppConfig::imageBase()
{
    return config_rules::baseAddress(env(), QStringLiteral("MOSSWICK_IMAGE_BASE"),
                                     QStringLiteral(MOSSWICK_BUILD_IMAGE_BASE), overridesAllowed);
}

QString AppConfig::signUpEndpoint()
{
    // The leading slash is needed because baseAddress() strips the base's trailing ones; a base
    // configured with "//" at its end still gives a single slash here.
    return webBase() + QStringLiteral("/get-started?from=app");
}

QString AppConfig::authorizeEndpoint()
{
    return webBase() + QStringLiteral("/oauth2/authorize");
}

QString AppConfig::webAccountPage()
{
    return webBase() + QStringLiteral("/account");
}

QString AppConfig::tutorialsPage()
{
    return webBase() + QStringLiteral("/tutorials");
}

QString AppConfig::productPage()
{
    return webBase() + QStringLiteral("/product");
}

QString AppConfig::updateDescriptionEndpoint()
{
    return webBase() + QStringLiteral("/updater/app-archive.json");
}

QString AppConfig::socketEndpoint()
{
    // No path is appended: this is the API base itself.
    return apiBase();
}

QString AppConfig::tokenEndpoint()
{
    return apiBase() + QStringLiteral("/api/oauth2/token");
}

QString AppConfig::logoutEndpoint()
{
    return apiBase() + QStringLiteral("/api/oauth2/logout");
}

QString AppConfig::apiAccountPage()
{
    return apiBase() + QStringLiteral("/account");
}

QString AppConfig::refreshTokenEndpoint()
{
    return apiBase() + QStringLiteral("/api/auth/refresh-token");
}

QString AppConfig::pluginsAndPacksEndpoint()
{
    return apiBase() + QStringLiteral("/plugins-and-packs");
}

QString AppConfig::appDataPath()
{
    return config_rules::appDataPath(env(), nativePathStyle());
}

QString AppConfig::tokenFilePath()
{
    return config_rules::tokenFilePath(env(), nativePathStyle());
}

QString AppConfig::installedInfoFile()
{
    return config_rules::installedInfoFile(env(), nativePathStyle());
}

QString AppConfig::cacheFolder()
{
    return config_rules::cacheFolder(env(), nativePathStyle());
}

QString AppConfig::httpCacheFolder()
{
    return cacheFolder() + QStringLiteral("/http");
}

QString AppConfig::storedCatalogueFile()
{
    return cacheFolder() + QStringLiteral("/catalogue.json");
}

QString AppConfig::packsDataPath()
{
    return config_rules::packsDataPath(env(), nativePathStyle());
}

QString AppConfig::pluginBundleFolder()
{
    return config_rules::pluginBundleFolder(env(), nativePathStyle());
}

QString AppConfig::mediaCoreFolder()
{
    return config_rules::mediaCoreFolder(env(), nativePathStyle());
}

QString AppConfig::pluginInstallPath()
{
    return config_rules::pluginInstallPath(programDir(), nativePathStyle());
}

QString AppConfig::programDir()
{
    return config_rules::programDir(env(), nativePathStyle(), is64BitOS());
}

QString AppConfig::processorArchitecture()
{
    const QProcessEnvironment environment = env();
    // The "null" text is for the console line only and never reaches the result. The line can also
    // differ from what is returned: a 32-bit process on 64-bit Windows prints "x86" but returns
    // the value of PROCESSOR_ARCHITEW6432, such as "AMD64".
    const QString reported = environment.contains(QStringLiteral("PROCESSOR_ARCHITECTURE"))
                                 ? environment.value(QStringLiteral("PROCESSOR_ARCHITECTURE"))
                                 : QStringLiteral("null");
    consoleLine(QStringLiteral("processorArchitecture: ") + reported);
    return config_rules::processorArchitecture(environment, nativePathStyle(), QSysInfo::currentCpuArchitecture());
}

bool AppConfig::is64BitOS()
{
    return config_rules::is64BitArchitecture(processorArchitecture());
}

QString AppConfig::logBaseFolder()
{
    return config_rules::logBaseFolder(env(), nativePathStyle());
}

QString AppConfig::elevatedHelperLogFolder()
{
    constexpr PathStyle style = nativePathStyle();
    // On Windows neither the environment nor the override flag plays a part. If the system folder
    // comes back empty, so does the result, instead of a path that lacks its root.
    if constexpr (style == PathStyle::Windows) {
        const QString programData = trustedProgramDataFolder();
        return programData.isEmpty() ? QString() : joinPath(style, {programData, QStringLiteral("Mosswick"), QStringLiteral("Logs")});
    }
    // A variable that is set but empty counts as unset, so the build's folder is used.
    const QString overridden = overridesAllowed ? env().value(QStringLiteral("MOSSWICK_HELPER_LOG_DIR")) : QString();
    return overridden.isEmpty() ? QStringLiteral(MOSSWICK_BUILD_HELPER_LOG_DIR) : overridden;
}

QString AppConfig::helperLogFolder()
{
    // This test has to come first: logBaseFolder() follows XDG_STATE_HOME and HOME on POSIX, which
    // the starting user can set, so a helper with rights must not get that far.
    if (isElevatedProcess())
        return elevatedHelperLogFolder();
    return joinPath(nativePathStyle(), {logBaseFolder(), QStringLiteral("Logs")});
}

QString AppConfig::appVersion()
{
    return QStringLiteral(MOSSWICK_APP_VERSION);
}

} // namespace mosswick
