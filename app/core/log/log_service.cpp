/*
 * Writes log entries to one file in the log folder and moves that file through numbered
 * generations when it grows too large. initialize() has to run first, since it settles the folder
 * and the file path; until then messages go to the console. The logging calls meet in write(),
 * which formats, appends and then checks the size. In helper mode the file is reached through an
 * opened folder object and is not rotated.
 */
#include "log_service.h"

#include "core/platform/append_file.h"
#include "config/app_config.h"
#include "core/utils/path_style.h"
#include "core/utils/console.h"
#include "core/utils/fs_path.h"
#include "log_entry.h"

#include <filesystem>
#include <stdexcept>

namespace mosswick {

namespace fs = std::filesystem;

namespace {
const QString serviceTag = QStringLiteral("LogService");
} // namespace

QString LogService::currentFileName()
{
    return QStringLiteral("mosswick.log");
}

// The base folder is read once, on the first call, and kept for the rest of the process.
LogService &LogService::instance()
{
    static LogService service(AppConfig::logBaseFolder());
    return service;
}

LogService::LogService(QString baseFolder)
    : m_baseFolder(std::move(baseFolder))
{
}

// Has an effect only before initialize() succeeds, because the paths are worked out there.
void LogService::setLogDirectory(QString directory)
{
    if (!m_isInitialized)
        m_directoryOverride = std::move(directory);
}

// Throws when the folder cannot be used. The initialized flag is set only near the end, so a
// failed call can be repeated, while a call after a success does nothing.
void LogService::initialize()
{
    if (m_isInitialized)
        return;
    m_minimumLevel = LogLevel::info;
    m_logDirectory = m_directoryOverride.isEmpty() ? joinPath(nativePathStyle(), {m_baseFolder, QStringLiteral("Logs")})
                                                   : m_directoryOverride;
    m_logFile = joinPath(nativePathStyle(), {m_logDirectory, currentFileName()});
    if (m_helperMode) {
        try {
            m_folder = std::make_unique<TrustedFolder>(TrustedFolder::open(m_logDirectory, true));
            if (const std::optional<QString> planted = unusableFileInFolder(*m_folder, currentFileName()))
                throw std::runtime_error(planted->toStdString());
        } catch (const std::exception &refusal) {
            // append() chooses its route by m_folder, so a refused folder must not stay behind.
            m_folder.reset();
            throw std::runtime_error(QStringLiteral("The log folder %1 is not used: %2")
                                         .arg(m_logDirectory, QString::fromUtf8(refusal.what()))
                                         .toStdString());
        }
    } else {
        std::error_code error;
        if (!fs::is_directory(toFsPath(m_logDirectory), error)) {
            // create_directories also returns false when the folder already exists, for instance
            // because another process has just made it, so only a set error code counts as
            // failure.
            if (!fs::create_directories(toFsPath(m_logDirectory), error) && error)
                throw std::runtime_error(QStringLiteral("Cannot create the log folder %1: %2")
                                             .arg(m_logDirectory, describeError(error))
                                             .toStdString());
        }
    }
    rotateWhenFull();
    // Must come before the info() call, which would otherwise print to the console instead of the
    // file.
    m_isInitialized = true;
    info(QStringLiteral("Logging service initialized successfully"), serviceTag);
}

void LogService::info(const QString &message, const QString &tag)
{
    write(LogLevel::info, tag, message, std::nullopt, std::nullopt);
}

void LogService::warning(const QString &message)
{
    write(LogLevel::warning, QStringLiteral("InstallerHelper"), message, std::nullopt, std::nullopt);
}

void LogService::error(const QString &message, const QString &tag, const std::optional<QString> &error,
                       const std::optional<QString> &stackTrace)
{
    write(LogLevel::error, tag, message, error, stackTrace);
}

// A failed append is reported on the console together with the original message and is not thrown
// to the caller. Entries that reach the file are repeated on the console from warning upwards;
// info stays in the file alone.
void LogService::write(LogLevel level, const QString &tag, const QString &message,
                       const std::optional<QString> &error, const std::optional<QString> &stackTrace)
{
    if (!m_isInitialized) {
        consoleLine(QStringLiteral("LogService not initialized. Message: ") + message);
        return;
    }
    if (level < m_minimumLevel)
        return;
    const QString entry = formatLogEntry(m_clock(), level, tag, message, error, stackTrace);
    if (const std::optional<QString> failure = append(entry.toUtf8() + '\n')) {
        consoleLine(QStringLiteral("Failed to write to log file: ") + *failure);
        consoleLine(QStringLiteral("Original message: [") + logLevelText(level) + QStringLiteral("] ") + tag +
                    QStringLiteral(": ") + message);
    } else if (level >= LogLevel::warning) {
        consoleLine(entry);
    }
    rotateWhenFull();
}

std::optional<QString> LogService::append(const QByteArray &bytes)
{
    if (m_folder)
        return appendInFolder(*m_folder, currentFileName(), bytes);
    return appendWithSingleWrite(m_logFile, bytes);
}

// Takes entries that are already formatted: the bytes go in as they are, with no level check,
// escaping or added line break, so the caller supplies the final one. Before initialization they
// are dropped.
void LogService::appendCopiedEntries(const QByteArray &entries)
{
    if (!m_isInitialized || entries.isEmpty())
        return;
    if (const std::optional<QString> failure = append(entries))
        consoleLine(QStringLiteral("Failed to write to log file: ") + *failure);
    rotateWhenFull();
}

void LogService::rotateWhenFull()
{
    // A rename done with rights is one more way to be pointed elsewhere: only the main instance rotates.
    if (m_helperMode)
        return;
    std::error_code error;
    const fs::path current = toFsPath(m_logFile);
    // A missing file is no error, as there is nothing to rotate; only a failed query is reported.
    if (!fs::exists(current, error)) {
        if (error)
            consoleLine(QStringLiteral("Failed to rotate log file: ") + describeError(error));
        return;
    }
    const auto size = fs::file_size(current, error);
    if (error) {
        consoleLine(QStringLiteral("Failed to rotate log file: ") + describeError(error));
        return;
    }
    // A file of exactly the threshold size stays. The check follows the append, so the last entry
    // may take the file past the limit.
    if (size <= static_cast<std::uintmax_t>(rotationThreshold))
        return;
    try {
        rotate();
    } catch (const std::exception &failure) {
        consoleLine(QStringLiteral("Failed to rotate log file: ") + QString::fromUtf8(failure.what()));
    }
}

// Generation 1 is "mosswick.log.1", the most recently rotated file; higher numbers are older.
QString LogService::generationPath(int generation) const
{
    return joinPath(nativePathStyle(), {m_logDirectory, currentFileName() + QLatin1Char('.') + QString::number(generation)});
}

// Older generations move up one place each; a missing one is skipped and gaps stay as they are.
// A step that fails stops the rotation where it is (std::filesystem raises with the reason).
void LogService::rotate()
{
    const fs::path oldest = toFsPath(generationPath(generationsKept));
    if (fs::exists(oldest))
        fs::remove(oldest);
    // Runs from old to new so that each target name is free before the move. With three
    // generations kept, .3 is deleted, .2 becomes .3, .1 becomes .2 and the current file becomes
    // .1; the other direction would overwrite .2 before it had moved.
    for (int generation = generationsKept - 1; generation >= 1; --generation) {
        const fs::path from = toFsPath(generationPath(generation));
        if (fs::exists(from))
            fs::rename(from, toFsPath(generationPath(generation + 1)));
    }
    fs::rename(toFsPath(m_logFile), toFsPath(generationPath(1)));
    m_logFile = joinPath(nativePathStyle(), {m_logDirectory, currentFileName()});
    // Appending nothing creates the new, empty current file.
    if (const auto failure = appendWithSingleWrite(m_logFile, QByteArray()))
        throw std::runtime_error(failure->toStdString());
    // On an initialized service this goes through write() and its size check again, which then
    // measures the newly started file.
    info(QStringLiteral("Log file rotated successfully"), serviceTag);
}

} // namespace mosswick
