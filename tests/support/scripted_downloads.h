#pragma once

#include "core/errors.h"
#include "core/net/cancel_exception.h"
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
// the real one, and "extracts" by writing `files` below the target folder.
class ScriptedDownloads : public IDownloadService
{
public:
    QCoro::Task<QStringList> downloadAndExtract(QString link, QString targetFolder, std::shared_ptr<CancelToken> token,
                                                ProgressCallback progress, QString sha256 = {},
                                                ArchiveCheck = {}, RecordStep record = {}) override
    {
        ++calls;
        links << link;
        digests << sha256;
        const auto countEnd = qScopeGuard([this] { ++ended; });
        for (int chunk = 1; chunk <= chunks; ++chunk) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(chunkMs));
            if (token && token->isCancelled())
                throw CancelException();
            if (!failure.isEmpty())
                throw HttpError(failure);
            if (progress)
                progress(double(chunk) / chunks);
        }
        // The extraction: once the last chunk is in, a cancel no longer stops it.
        if (holdExtraction)
            co_await releaseExtraction; // ends when releaseHeld() restarts it at zero
        else if (extractMs > 0)
            co_await QCoro::sleepFor(std::chrono::milliseconds(extractMs));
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
