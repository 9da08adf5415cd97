#pragma once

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

// Runs the task to its end in a local event loop and hands back its result or its failure.
// (QCoro::waitFor of this QCoro version never returns when the task raises.)
template<typename T>
T awaitTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr failure;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value{};
    auto runner = [&]() -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await task;
            else
                value = co_await task;
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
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
