#pragma once

#include <QString>

namespace mosswick {

// Every address the application reaches and every folder and file it uses, derived from the build
// and the environment by config_rules; no other code spells an address or works out a folder.
// Every value is computed anew on each read; nothing is cached.
class AppConfig
{
public:
    AppConfig() = delete;

    static QString webBase();
    static QString apiBase();
    static QString imageBase();

    // The web site's pages.
    static QString signUpEndpoint();
    static QString authorizeEndpoint();
    static QString webAccountPage();
    static QString tutorialsPage();
    static QString productPage();
    static QString updateDescriptionEndpoint();
    // The API server.
    static QString socketEndpoint();
    static QString tokenEndpoint();
    static QString refreshTokenEndpoint();
    static QString logoutEndpoint();
    static QString pluginsAndPacksEndpoint();
    static QString apiAccountPage();


    static QString appDataPath();
    static QString tokenFilePath();
    static QString installedInfoFile();
    // Where packs are extracted (TallowMereData in the user's data folder).
    static QString packsDataPath();
    // Where plugins are extracted (the CEP extensions folder), and the installed bundle in it.
    static QString pluginInstallPath();
    static QString pluginBundleFolder();
    static QString mediaCoreFolder();
    static QString programDir();
    static QString processorArchitecture();
    static bool is64BitOS();

    static QString cacheFolder();
    // In the cache folder: the banners' HTTP cache, and the last catalogue of the signed-in account.
    static QString httpCacheFolder();
    static QString storedCatalogueFile();

    static QString logBaseFolder();
    // The log folder of an installer helper that runs with rights: one only administrators can
    // change (Windows: ProgramData\Mosswick\Logs, from the system; elsewhere the build's
    // MOSSWICK_HELPER_LOG_DIR). Development and test builds may override it with the variable of
    // the same name. Never a folder the starting user names.
    static QString elevatedHelperLogFolder();
    // The running helper's: the folder above with rights, else the user's own log folder (a helper
    // without rights can do nothing the user could not).
    static QString helperLogFolder();
    static QString appVersion();
};

} // namespace mosswick
