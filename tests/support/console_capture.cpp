/*
 * Points standard output at a uniquely named temporary file and puts it back on destruction,
 * working on the file descriptor so that output bypassing stdio is caught too. Reads open the file
 * afresh by its path, so they can be repeated and leave the write position alone.
 */
#include "console_capture.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace mosswick::test {

ConsoleCapture::ConsoleCapture(Release release)
    : m_release(release)
    , m_path(QDir::temp().filePath(QStringLiteral("session-console-%1.txt").arg(QUuid::createUuid().toString(QUuid::Id128))))
{
    std::fflush(stdout);
    m_savedStdout = ::dup(STDOUT_FILENO);
    m_fd = ::open(QFile::encodeName(m_path).constData(), O_CREAT | O_RDWR | O_TRUNC, 0600);
    ::dup2(m_fd, STDOUT_FILENO);
}

ConsoleCapture::~ConsoleCapture()
{
    // Flushed while the descriptor still points at the file; otherwise the buffered tail would
    // reach the console even from a quiet capture.
    std::fflush(stdout);
    ::dup2(m_savedStdout, STDOUT_FILENO);
    ::close(m_savedStdout);
    ::close(m_fd);
    // The text has to be read before the file is removed.
    const QString captured = m_release == Echo ? text() : QString();
    QFile::remove(m_path);
    if (m_release == Quiet)
        return;
    const QByteArray bytes = captured.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}

QString ConsoleCapture::text() const
{
    std::fflush(stdout);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

QStringList ConsoleCapture::lines() const
{
    return text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool ConsoleCapture::anyLineStartsWith(const QString &prefix) const
{
    const QStringList all = lines();
    return std::any_of(all.cbegin(), all.cend(), [&](const QString &line) { return line.startsWith(prefix); });
}

} // namespace mosswick::test
