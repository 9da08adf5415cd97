/*
 * Holds the process's one download count, which C++ and QML share through a function-local static.
 */
#include "active_downloads.h"

#include <QQmlEngine>

namespace mosswick {

ActiveDownloads::ActiveDownloads(QObject *parent)
    : QObject(parent)
{
}

ActiveDownloads *ActiveDownloads::instance()
{
    static ActiveDownloads downloads(nullptr);
    return &downloads;
}

ActiveDownloads *ActiveDownloads::create(QQmlEngine *, QJSEngine *)
{
    // The engine must not delete a static object.
    QQmlEngine::setObjectOwnership(instance(), QQmlEngine::CppOwnership);
    return instance();
}

void ActiveDownloads::started()
{
    ++m_count;
    Q_EMIT countChanged();
}

void ActiveDownloads::ended()
{
    // An unmatched end leaves the count at zero.
    if (m_count == 0)
        return;
    --m_count;
    Q_EMIT countChanged();
}

} // namespace mosswick
