#pragma once

#include <QString>
#include <QStringList>

namespace mosswick::test {

// Captures the console (standard output) while it lives and echoes it back on release, so that
// QtTest's own messages are not lost. Captures do not nest.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QString text() const;
    QStringList lines() const;
    bool hasLine(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return static_cast<int>(lines().count(line)); }
    bool anyLineStartsWith(const QString &prefix) const;

private:
    int m_savedStdout = -1;
    int m_fd = -1;
    QString m_path;
};

} // namespace mosswick::test
