#pragma once

#include "log_level.h"

#include <QString>

#include <optional>

namespace mosswick {

// The process-wide rotating log. Each entry is appended with its own open, single write and close,
// so that the main instance and an elevated helper writing the same file never interleave inside an
// entry. Writing never raises: failures end on the console.
class LogService
{
public:
    static constexpr qint64 rotationThreshold = 10'485'760;
    static constexpr int generationsKept = 5;

    // The singleton, created on first use.
    static LogService &instance();

    // A service whose log folder lies in baseFolder; instance() uses the configured folder.
    explicit LogService(QString baseFolder);

    // The log folder itself instead of the configured one's "Logs", before initialize(): an elevated
    // helper writes to the folder of the user who started it, not to its own.
    void setLogDirectory(QString directory);

    // Prepares the folder and the file. Raises std::runtime_error when the folder cannot be made,
    // and in helper mode when the log's path passes through a link.
    void initialize();

    // The elevated helper appends as administrator to a folder that any user may create (on
    // Windows "C:/temp"): in helper mode a log path any of whose pieces is a link or reparse point
    // is refused, at start and before every entry, and the file is never rotated. Set before
    // initialize.
    void setHelperMode(bool helperMode) { m_helperMode = helperMode; }

    void info(const QString &message, const QString &tag);
    // Warnings come only from the installer helper, hence the fixed tag.
    void warning(const QString &message);
    void error(const QString &message, const QString &tag, const std::optional<QString> &error = std::nullopt,
               const std::optional<QString> &stackTrace = std::nullopt);

    QString logFile() const { return m_logFile; }
    QString logDirectory() const { return m_logDirectory; }
    bool isInitialized() const { return m_isInitialized; }
    LogLevel minimumLevel() const { return m_minimumLevel; }

private:
    void write(LogLevel level, const QString &tag, const QString &message, const std::optional<QString> &error,
               const std::optional<QString> &stackTrace);
    void runRotationTest();
    std::optional<QString> linkOnTheWay() const;
    void rotate();
    QString generationPath(int generation) const;

    QString m_baseFolder;
    QString m_directoryOverride;
    QString m_logFile;
    QString m_logDirectory;
    bool m_isInitialized = false;
    bool m_helperMode = false;
    LogLevel m_minimumLevel = LogLevel::info;
};

} // namespace mosswick
