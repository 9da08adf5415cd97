#pragma once

#include <QString>
#include <QStringList>

namespace mosswick::test {

// Captures the console (standard output) while it lives. By default it echoes what it caught back
// on release, so that QtTest's own messages are not lost; a quiet capture drops it. Captures do not
// nest.
class ConsoleCapture
{
public:
    enum Release { Echo, Quiet };

    explicit ConsoleCapture(Release release = Echo);
    ~ConsoleCapture();
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    QString text() const;
    QStringList lines() const;
    bool hasLine(const QString &line) const { return lines().contains(line); }
    int count(const QString &line) const { return static_cast<int>(lines().count(line)); }
    bool anyLineStartsWith(const QString &prefix) const;

private:
    Release m_release;
    int m_savedStdout = -1;
    int m_fd = -1;
    QString m_path;
};

} // namespace mosswick::test
