#pragma once

#include <QString>

#include <stdexcept>

namespace mosswick {

// Failures travel as exceptions (also across co_await); the kinds let callers tell them apart.
// An error's text, as shown to people and written to the log, is what().
class Error : public std::runtime_error
{
public:
    explicit Error(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
    QString text() const { return QString::fromUtf8(what()); }
};

// The text of any exception, ours or the standard library's.
inline QString textOf(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Data that is not in the shape it must have: a damaged archive, a reply that is not JSON.
class FormatError : public Error
{
    using Error::Error;
};

// A file-system operation that failed: the reason comes from the operating system.
class FileSystemError : public Error
{
    using Error::Error;
};

} // namespace mosswick

namespace mosswick {

// A value of the wrong JSON type where a record needs a particular one.
class TypeError : public Error
{
    using Error::Error;
};

// A request that got no complete reply within its time limit.
class TimeoutError : public Error
{
    using Error::Error;
};

// No connection could be made: refused, unreachable, name not resolved.
class NetworkSocketError : public Error
{
    using Error::Error;
};

// An HTTP exchange that went wrong after the connection was made.
class HttpError : public Error
{
    using Error::Error;
};

} // namespace mosswick

namespace mosswick {

// The per-user secure store refused an operation.
class SecureStoreError : public Error
{
    using Error::Error;
};

} // namespace mosswick
