#pragma once

#include <QString>
#include <QStringList>

namespace mosswick {

// The exact argument that selects the headless installer helper mode.
inline const QString installerHelperFlag = QStringLiteral("--install-helper");

// A link of the nameapp scheme (any case), as the browser and the system hand it over.
bool isNameappLink(const QString &argument);

// What a start works with. A start that carries a nameapp link is an application start with that
// link alone: the browser passes links on, and on Windows a link with a '"' in it can arrive split
// into more arguments ("--install-helper", "--paths", ...), which must never reach the helper.
struct StartArguments
{
    QStringList arguments;
    qsizetype ignored = 0; // arguments dropped beside the link
};
StartArguments startArguments(const QStringList &arguments);

// Some argument is exactly "--install-helper" and none is a nameapp link.
bool isInstallerHelperStart(const QStringList &arguments);

} // namespace mosswick
