#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace mosswick::test {

struct ProcessResult
{
    int exitCode = -1;
    bool finished = false;
    QString standardOutput;
    QString standardError;
};

// Runs the built Mosswick executable with the arguments and waits for it to end.
ProcessResult runMosswick(const QStringList &arguments, const QProcessEnvironment &environment,
                          int timeoutMs = 60000);

// An environment whose per-user folders all lie under root (the log of a helper run as root too), so a test never touches the real ones.
// Its Program Files folder is root + "/Program Files" too: the helper removes nothing elsewhere.
QProcessEnvironment isolatedEnvironment(const QString &root);

// The plugin extensions folder and the MediaCore folder that the helper takes from such an
// environment's configuration.
QString isolatedExtensionsFolder(const QString &root);
QString isolatedMediaCoreFolder(const QString &root);

// The current log file's text under an isolated environment's root.
QString readLog(const QString &root);

} // namespace mosswick::test
