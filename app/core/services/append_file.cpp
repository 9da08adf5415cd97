#include "append_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace mosswick {

#ifdef _WIN32
std::optional<QString> appendWithSingleWrite(const QString &path, const QByteArray &bytes)
{
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the current end of file.
    HANDLE file = CreateFileW(reinterpret_cast<const wchar_t *>(path.utf16()), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QStringLiteral("cannot open %1 (Windows error %2)").arg(path).arg(GetLastError());
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.constData(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!ok || written != static_cast<DWORD>(bytes.size()))
        return QStringLiteral("cannot write %1 (Windows error %2)").arg(path).arg(error);
    return std::nullopt;
}
#else
std::optional<QString> appendWithSingleWrite(const QString &path, const QByteArray &bytes)
{
    const QByteArray nativePath = path.toUtf8();
    const int fd = ::open(nativePath.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    ssize_t written;
    do {
        written = ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size()));
    } while (written < 0 && errno == EINTR);
    const int error = errno;
    ::close(fd);
    if (written < 0)
        return QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    if (written != bytes.size())
        return QStringLiteral("cannot write %1: only %2 of %3 bytes written").arg(path).arg(written).arg(bytes.size());
    return std::nullopt;
}
#endif

} // namespace mosswick
