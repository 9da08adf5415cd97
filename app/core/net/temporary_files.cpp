/*
 * Keeps a process-wide, mutex-guarded list of temporary paths, each with an optional open file,
 * and deletes whatever is still listed at quit.
 */
#include "temporary_files.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QMutex>

namespace mosswick {

namespace {

struct Registry
{
    QMutex mutex;
    QHash<QString, QFile *> files;
    bool hooked = false;

    // Catches what aboutToQuit did not, for instance when no application object existed at any
    // track() call.
    ~Registry() { removeEverything(); }

    void removeEverything()
    {
        QMutexLocker lock(&mutex);
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            if (it.value())
                it.value()->close();
            QFile::remove(it.key());
        }
        files.clear();
    }
};

Registry &registry()
{
    static Registry instance;
    return instance;
}

} // namespace

void TemporaryFiles::track(const QString &path, QFile *openFile)
{
    Registry &files = registry();
    QMutexLocker lock(&files.mutex);
    // Tracking a path again replaces its file pointer.
    files.files.insert(path, openFile);
    // Hooked once; without an application yet, the next track() tries again.
    if (!files.hooked && QCoreApplication::instance()) {
        files.hooked = true;
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { removeAll(); });
    }
}

void TemporaryFiles::release(const QString &path)
{
    Registry &files = registry();
    QMutexLocker lock(&files.mutex);
    // Only the entry goes; the file on disk stays.
    files.files.remove(path);
}

void TemporaryFiles::removeAll()
{
    registry().removeEverything();
}

} // namespace mosswick
