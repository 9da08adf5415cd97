/*
 * Sorts out a start's arguments, where a link outranks whatever stands beside it, the helper flag
 * included.
 */
#include "start_arguments.h"

#include <algorithm>

namespace mosswick {

bool isNameappLink(const QString &argument)
{
    return argument.startsWith(QLatin1String("nameapp:"), Qt::CaseInsensitive);
}

StartArguments startArguments(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        // The first link wins; later links count as ignored too, so three arguments with a link
        // give 2.
        if (isNameappLink(argument))
            return {QStringList{argument}, arguments.size() - 1};
    }
    return {arguments, 0};
}

bool isInstallerHelperStart(const QStringList &arguments)
{
    return arguments.contains(installerHelperFlag) &&
           std::none_of(arguments.cbegin(), arguments.cend(), isNameappLink);
}

} // namespace mosswick
