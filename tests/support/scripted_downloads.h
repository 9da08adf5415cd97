#pragma once

#include "core/errors.h"
#include "core/net/cancelled_error.h"
#include "core/install/i_download_service.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTimer>

#include <chrono>
#include <memory>

namespace mosswick::test {

// A download that takes `chunks` steps of `chunkMs` each, notices the token between steps like
// the real one, and "extracts" by writing `files` below the target folder. With an `archive`, the
// archive check is run on it once the download is in, as the real service does with the
// downloaded file. An elevated-install hook, when given, is always asked before the files are
// written (with `archive`, else the link, as the zip path): false or a raise fails the install as
// the real extraction does.
class ScriptedDownloads : public IDownloadService
{
public:
    QCoro::Task<QStringList> downloadAndExtract(QString link, QString targetFolder, std::shared_ptr<CancelToken> token,
                                                ProgressCallback progress, QString sha256 = {},
                                                ArchiveCheck beforeExtract = {}, RecordStep record = {},
                                                ElevatedInstall elevate = {}) override
    {
        ++calls;
        links << link;
        digests << sha256;
        const auto countEnd = qScopeGuard([this] { ++ended; });
        for (int chunk = 1; chunk <= chunks; ++chunk) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(chunkMs));
            if (token && token->isCancelled())
                throw CancelledError();
            if (!failure.isEmpty())
                throw HttpError(failure);
            if (progress)
                progress(double(chunk) / chunks);
        }
        if (beforeExtract && !archive.isEmpty())
            co_await beforeExtract(archive, targetFolder);
        // The extraction: once the last chunk is in, a cancel no longer stops it.
        if (holdExtraction)
            co_await releaseExtraction; // ends when releaseHeld() restarts it at zero
        else if (extractMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(extractMs));
        if (elevate) {
            const bool elevated = co_await elevate(archive.isEmpty() ? link : archive, targetFolder, sha256);
            if (!elevated)
                throw Error(QStringLiteral(
                    "Installation cancelled or failed. Please try again with administrator privileges."));
        }
        QStringList written;
        for (const QString &name : files) {
            const QString path = QDir(targetFolder).filePath(name);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            if (file.open(QIODevice::WriteOnly))
                file.write("content");
            written << path;
        }
        if (record)
            co_await record(written, true);
        co_return written;
    }

    int chunks = 4;
    int chunkMs = 20;
    int extractMs = 0;
    // The extraction waits for releaseHeld() instead of extractMs.
    bool holdExtraction = false;
    QString failure;
    QStringList files{QStringLiteral("item/a.txt")};
    // A real archive for the archive check (see above); none by default.
    QString archive;
    int calls = 0;
    QStringList links;
    QStringList digests;
    int ended = 0; // downloads over, whichever way

    // The gate runs for a day unless releaseHeld() cuts it short.
    ScriptedDownloads()
    {
        releaseExtraction.setSingleShot(true);
        releaseExtraction.start(std::chrono::hours(24));
    }
    void releaseHeld() { releaseExtraction.start(0); }

private:
    QTimer releaseExtraction;
};

// Points an install job (or the control in front of one) at a temporary profile: its record file,
// pack and plugin folders, a plugin bundle folder that does not exist, and the scripted downloads.
template<typename Target>
void useTemporaryProfile(Target &controller, const QDir &profile, std::shared_ptr<ScriptedDownloads> downloads)
{
    controller.setDownloadService(std::move(downloads));
    controller.setRecordFile(profile.filePath(QStringLiteral("installed_plugins.json")));
    controller.setPacksFolder(profile.filePath(QStringLiteral("TallowMereData")));
    controller.setPluginFolder(profile.filePath(QStringLiteral("extensions")));
    controller.setBundleFolder(profile.filePath(QStringLiteral("no-bundle")));
}

} // namespace mosswick::test
