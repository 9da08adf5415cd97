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

    // Prepares the folder and the file. Raises std::runtime_error when the folder cannot be made.
    void initialize();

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
    void rotate();
    QString generationPath(int generation) const;

    QString m_baseFolder;
    QString m_logFile;
    QString m_logDirectory;
    bool m_isInitialized = false;
    LogLevel m_minimumLevel = LogLevel::info;
};

} // namespace mosswick
