#pragma once

#include "await_task.h"

#include <QCoroTask>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <exception>
#include <optional>
#include <type_traits>
#include <typeinfo>

namespace mosswick::test {

// The engine's tests name it awaitTask; the shared helper does the work.
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    return await(std::move(task));
}

// What a task raised, as "<kind>: <text>" for the expected kind E, or why it did not.
template<typename E, typename T>
QString failureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const E &failure) {
        return QString::fromUtf8(failure.what());
    } catch (const std::exception &other) {
        return QStringLiteral("unexpected %1: %2").arg(QString::fromUtf8(typeid(other).name()), QString::fromUtf8(other.what()));
    }
    return QStringLiteral("no failure");
}

// The names in a folder, sorted; tests use it to see that no temporary file stayed behind.
inline QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

} // namespace mosswick::test
