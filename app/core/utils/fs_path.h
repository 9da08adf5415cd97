#pragma once

#include <QString>

#include <filesystem>

namespace mosswick {

// Qt text to a native file-system path and back, without losing non-ASCII characters.
inline std::filesystem::path toFsPath(const QString &path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(path.toStdString());
#endif
}

inline QString fromFsPath(const std::filesystem::path &path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QString::fromStdString(path.string());
#endif
}

// The description of a file-system error as a person reads it (no "filesystem error:" prefix).
inline QString describeError(const std::error_code &error)
{
    return QString::fromLocal8Bit(error.message().c_str());
}

} // namespace mosswick
