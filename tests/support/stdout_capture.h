#pragma once

#include <QString>

namespace mosswick::test {

// Sends the process's standard output to a file while it lives; text() reads what was written.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QString text() const;

private:
    int m_savedStdout = -1;
    int m_captureFd = -1;
    QString m_path;
};

} // namespace mosswick::test
