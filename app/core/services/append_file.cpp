#include "append_file.h"

#ifdef _WIN32
#include "win32/file_append.h"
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
    const auto error = win32::appendWithSingleWrite(
        path.toStdString(), std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    if (error)
        return QString::fromStdString(*error);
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
