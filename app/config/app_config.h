#pragma once

#include <QString>

namespace mosswick {

// The application's fixed addresses and the folders and files it derives from the environment.
// Every value is computed anew on each read; nothing is cached.
class AppConfig
{
public:
    AppConfig() = delete;

    static QString webBase();
    static QString apiBase();
    static QString imageBase();

    static QString signUpEndpoint();
    static QString refreshTokenEndpoint();
    static QString pluginsAndPacksEndpoint();

    static QString appDataPath();
    static QString tokenFilePath();
    static QString installedInfoFile();
    static QString pluginInstallPath();
    static QString programDir();
    static QString processorArchitecture();
    static bool is64BitOS();

    static QString logBaseFolder();
    static QString appVersion();
};

} // namespace mosswick
