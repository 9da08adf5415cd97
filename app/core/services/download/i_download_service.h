#pragma once

#include "cancel_token.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace mosswick {

using ProgressCallback = std::function<void(double)>;

// Fetches an item's archive and extracts it into a folder; the installer services depend on this
// interface so that a controller can be tried without a network.
class IDownloadService
{
public:
    virtual ~IDownloadService() = default;
    // The installed-file list of the extraction.
    virtual QCoro::Task<QStringList> downloadAndExtract(QString link, QString targetFolder,
                                                        std::shared_ptr<CancelToken> token,
                                                        ProgressCallback progress) = 0;
};

} // namespace mosswick
