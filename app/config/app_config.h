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

    static QString logBaseFolder();
    static QString appVersion();
};

} // namespace mosswick
