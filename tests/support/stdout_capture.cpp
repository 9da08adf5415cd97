/*
 * Points the standard output descriptor at a temporary file and restores the saved descriptor on
 * destruction, so nested captures must end in reverse order.
 */
#include "stdout_capture.h"

#include <QDir>
#include <QFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace mosswick::test {

StdoutCapture::StdoutCapture()
{
    // Text buffered earlier must reach the old output first, or it would land in the capture.
    std::fflush(stdout);
    char path[] = "/tmp/mosswick-stdout-XXXXXX";
    m_captureFd = ::mkstemp(path);
    m_path = QString::fromLocal8Bit(path);
    m_savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(m_captureFd, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(stdout);
    ::dup2(m_savedStdout, STDOUT_FILENO);
    ::close(m_savedStdout);
    ::close(m_captureFd);
    QFile::remove(m_path);
}

QString StdoutCapture::text() const
{
    std::fflush(stdout);
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

} // namespace mosswick::test
