#pragma once

#include "http_reply.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace mosswick {

// The services' HTTP requests on the calling thread's shared network manager. Every status is a reply;
// failures raise NetworkSocketError (no connection made), TimeoutError (the limit ran out) or
// HttpError (anything else on the way).
class HttpClient
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    HttpClient() = delete;

    static QCoro::Task<HttpReply> get(QUrl url, Headers headers,
                                      std::optional<std::chrono::milliseconds> limit = std::nullopt);
    static QCoro::Task<HttpReply> post(QUrl url, Headers headers, QByteArray body,
                                       std::optional<std::chrono::milliseconds> limit = std::nullopt);
};

} // namespace mosswick
