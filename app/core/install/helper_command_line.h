#pragma once

#include "core/utils/start_arguments.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace mosswick {

// One archive of an install run: extracted into outputFolder, and only when its bytes have the
// SHA-256 sha256 (hexadecimal; empty: none is handed over).
struct HelperInstall
{
    QString zipPath;
    QString outputFolder;
    QString sha256;
};

} // namespace mosswick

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

// Several archives in one run (one consent prompt): the install form with one --zip-path,
// --output-path pair per archive, in order, each followed by its --sha256 when it has one. With one
// archive it is the form above.
inline QStringList installArguments(const QList<HelperInstall> &items)
{
    QStringList arguments{installerHelperFlag, modeOption, installMode};
    for (const HelperInstall &item : items) {
        arguments << zipPathOption << item.zipPath << outputPathOption << item.outputFolder;
        if (!item.sha256.isEmpty())
            arguments << digestOption << item.sha256;
    }
    return arguments;
}

// The most archives one helper run takes: the command line comes from outside the helper.
inline constexpr qsizetype mostInstallsPerRun = 64;

// How many archives an install command line names: the larger count of --zip-path and
// --output-path. Up to one, the helper reads it as it always has (its option map); more, through
// installItems.
inline qsizetype installCount(const QStringList &arguments)
{
    return std::max(arguments.count(zipPathOption), arguments.count(outputPathOption));
}

// The archives of an install command line, in order. Each --zip-path is followed by its value,
// then --output-path and its value, then optionally --sha256 and its value; a value is an argument
// that does not begin with "--" (as the option map reads it). Other options are passed over as the
// option map would take them. Nothing when the pieces do not line up (a value missing, an option
// out of its place, a stray argument inside a pair), when there is no archive, or when there are
// more than mostInstallsPerRun.
inline std::optional<QList<HelperInstall>> installItems(const QStringList &arguments)
{
    const auto isOption = [](const QString &argument) { return argument.startsWith(QLatin1String("--")); };
    const auto valueAt = [&](qsizetype at) -> std::optional<QString> {
        if (at >= arguments.size() || isOption(arguments.at(at)))
            return std::nullopt;
        return arguments.at(at);
    };
    QList<HelperInstall> items;
    for (qsizetype i = 0; i < arguments.size();) {
        const QString &argument = arguments.at(i);
        if (argument == outputPathOption || argument == digestOption)
            return std::nullopt; // not right after its --zip-path (or --output-path)
        if (argument != zipPathOption) {
            // Another option takes the next argument as its value unless that is an option too.
            i += isOption(argument) && valueAt(i + 1) ? 2 : 1;
            continue;
        }
        const std::optional<QString> zipPath = valueAt(i + 1);
        if (!zipPath || i + 2 >= arguments.size() || arguments.at(i + 2) != outputPathOption)
            return std::nullopt;
        const std::optional<QString> outputFolder = valueAt(i + 3);
        if (!outputFolder)
            return std::nullopt;
        HelperInstall item{*zipPath, *outputFolder, {}};
        i += 4;
        if (i < arguments.size() && arguments.at(i) == digestOption) {
            const std::optional<QString> digest = valueAt(i + 1);
            if (!digest)
                return std::nullopt;
            item.sha256 = *digest;
            i += 2;
        }
        if (items.size() == mostInstallsPerRun)
            return std::nullopt;
        items.append(std::move(item));
    }
    if (items.isEmpty())
        return std::nullopt;
    return items;
}

inline QStringList uninstallArguments(const QStringList &paths)
{
    return {installerHelperFlag, modeOption, uninstallMode, pathsOption, paths.join(QLatin1Char(','))};
}

} // namespace mosswick::helperCommandLine
