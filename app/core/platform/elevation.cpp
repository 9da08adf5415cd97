/*
 * Works out the command that starts a program with administrator rights, without starting it.
 * Windows commands and their quoting come from the win32 helpers, which take UTF-8 std::string, so
 * the Qt texts are converted on the way in and out.
 */
#include "elevation.h"

#include "win32/powershell_command.h"

#ifdef _WIN32
#include "win32/system_folders.h"
#endif

#include <string>
#include <vector>

namespace mosswick {

namespace {

std::vector<std::string> toUtf8(const QStringList &texts)
{
    std::vector<std::string> result;
    result.reserve(static_cast<size_t>(texts.size()));
    for (const QString &text : texts)
        result.push_back(text.toStdString());
    return result;
}

QStringList fromUtf8(const std::vector<std::string> &texts)
{
    QStringList result;
    result.reserve(qsizetype(texts.size()));
    for (const std::string &text : texts)
        result.append(QString::fromStdString(text));
    return result;
}

} // namespace

ElevatedCommand elevationCommand(const QString &executable, const QStringList &arguments, PathStyle style,
                                 bool alreadyElevated, const QString &systemRoot)
{
    // The style is a parameter, not the build's platform, so either form can be made anywhere.
    // alreadyElevated plays no part in the Windows form, nor systemRoot in the other.
    if (style == PathStyle::Windows) {
        const win32::ProgramStart start =
            win32::elevatedStart({executable.toStdString(), toUtf8(arguments)}, systemRoot.toStdString());
        return {QString::fromStdString(start.program), fromUtf8(start.arguments)};
    }
    if (alreadyElevated)
        return {executable, arguments};
    // For /opt/tool with --fix this gives pkexec with the arguments /opt/tool and --fix.
    return {QStringLiteral("pkexec"), QStringList{executable} + arguments};
}

QString elevationArgumentListText(const QStringList &arguments)
{
    return QString::fromStdString(win32::argumentListText(toUtf8(arguments)));
}

QString systemRootFolder()
{
#ifdef _WIN32
    return QString::fromStdString(win32::windowsFolder());
#else
    return QString();
#endif
}

} // namespace mosswick
