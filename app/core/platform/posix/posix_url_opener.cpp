/*
 * Looks up xdg-open afresh on each call, both to tell whether an address can be opened and to open
 * it.
 */
#include "posix_url_opener.h"

#include "core/errors.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace mosswick {

namespace {
QString opener()
{
    return QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
}
} // namespace

QCoro::Task<bool> PosixUrlOpener::canLaunch(QString url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    co_return parsed.isValid() && !parsed.scheme().isEmpty() && !opener().isEmpty();
}

QCoro::Task<> PosixUrlOpener::launch(QString url)
{
    const QString program = opener();
    // Success means only that the program started, not that it opened the address.
    if (program.isEmpty() || !QProcess::startDetached(program, {url}))
        throw Error(QStringLiteral("could not start the URL handler"));
    co_return;
}

} // namespace mosswick
