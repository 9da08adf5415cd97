/*
 * Writes each line as UTF-8 together with its newline in a single fwrite, then flushes, so nothing
 * waits in the C stream's buffer.
 */
#include "console.h"

#include <cstdio>

namespace mosswick {

namespace {
void writeLine(std::FILE *stream, const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
} // namespace

void consoleLine(const QString &line)
{
    writeLine(stdout, line);
}

void consoleErrorLine(const QString &line)
{
    writeLine(stderr, line);
}

} // namespace mosswick
