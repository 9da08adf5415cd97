#pragma once

#include <QString>

class QFile;

namespace mosswick {

// The temporary archives of running downloads. A download that is still suspended when the
// application quits never reaches its own clean-up, so whatever is listed here is closed and
// removed when the application is about to quit (and, failing that, when the process ends).
class TemporaryFiles
{
public:
    TemporaryFiles() = delete;

    // openFile, when given, is closed before the removal (Windows does not delete an open file);
    // it must stay valid until release or retrack.
    static void track(const QString &path, QFile *openFile = nullptr);
    static void release(const QString &path);
    static void removeAll();
};

} // namespace mosswick
