#pragma once

#include "core/net/cancel_token.h"
#include "core/net/progress_callback.h"
#include "zip_extractor.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace mosswick {

// Fetches an item's archive and extracts it into a folder; the installer services depend on this
// interface so that a controller can be tried without a network.
class IDownloadService
{
public:
    // Looks at the downloaded archive before anything is extracted (or the elevated helper is
    // started) and raises to stop the install; the archive is removed either way.
    using ArchiveCheck = std::function<QCoro::Task<>(QString archivePath, QString targetFolder)>;
    // Records the installed files once they are in place (see ZipExtractor::RecordStep).
    using RecordStep = ZipExtractor::RecordStep;
    // Runs the elevated helper where the extraction needs rights (see ZipExtractor::ElevatedInstall).
    using ElevatedInstall = ZipExtractor::ElevatedInstall;

    virtual ~IDownloadService() = default;
    // The installed-file list of the extraction. sha256, when given, is the archive's digest as the
    // catalogue states it: a download that differs is not extracted. record, when given, runs once
    // the files are in place and before the install is final. elevate, when given, runs the
    // elevated helper instead of UacService.
    virtual QCoro::Task<QStringList> downloadAndExtract(QString link, QString targetFolder,
                                                        std::shared_ptr<CancelToken> token,
                                                        ProgressCallback progress, QString sha256 = {},
                                                        ArchiveCheck beforeExtract = {}, RecordStep record = {},
                                                        ElevatedInstall elevate = {}) = 0;
};

} // namespace mosswick
