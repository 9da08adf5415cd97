#pragma once

#include "core/platform/trusted_folder.h"
#include "log_level.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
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

    // The current log file's name in its folder.
    static QString currentFileName();

    // The singleton, created on first use.
    static LogService &instance();

    // A service whose log folder lies in baseFolder; instance() uses the configured folder.
    explicit LogService(QString baseFolder);

    // The log folder itself instead of the configured one's "Logs", before initialize(): the
    // installer helper logs into a folder of its own (AppConfig::helperLogFolder).
    void setLogDirectory(QString directory);

    // Prepares the folder and the file. Raises std::runtime_error when the folder cannot be made,
    // and in helper mode when someone other than an administrator or this process's user could
    // change the folder or a folder on the way to it, or a piece of it is a link.
    void initialize();

    // The installer helper runs with rights: in helper mode the log folder is opened once, through
    // folders nobody else can change (TrustedFolder), and every entry is appended relative to that
    // open folder to a plain file that is not a link and has no other name; the file is never
    // rotated. Set before initialize.
    void setHelperMode(bool helperMode) { m_helperMode = helperMode; }

    // Appends entries another process wrote (whole lines, already in the log's form) to this log:
    // the starting instance takes in its helper's entries after each run.
    void appendCopiedEntries(const QByteArray &entries);

    // Where entries take their time from; tests fix it.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void setClock(Clock clock) { m_clock = std::move(clock); }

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
    // Rotates the file once it has grown past the threshold (the main instance only).
    void rotateWhenFull();
    std::optional<QString> append(const QByteArray &bytes);
    void rotate();
    QString generationPath(int generation) const;

    QString m_baseFolder;
    QString m_directoryOverride;
    std::unique_ptr<TrustedFolder> m_folder; // helper mode: the log folder, held open
    QString m_logFile;
    QString m_logDirectory;
    bool m_isInitialized = false;
    bool m_helperMode = false;
    Clock m_clock = [] { return std::chrono::system_clock::now(); };
    LogLevel m_minimumLevel = LogLevel::info;
};

} // namespace mosswick
