/*
 * Sends GET and POST requests through the shared network manager and awaits their replies. Both
 * build the request the same way and hand the raw reply to finish, which owns it from then on and
 * turns it into an HttpReply or an exception.
 */
#include "http_client.h"

#include "core/errors.h"
#include "network_access_manager_factory.h"
#include "network_errors.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace mosswick {

namespace {
QNetworkRequest makeRequest(const QUrl &url, const HttpClient::Headers &headers)
{
    QNetworkRequest request(url);
    // Setting a raw header replaces an earlier one, so of two equal names the later value is sent.
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    return request;
}

QCoro::Task<HttpReply> finish(QNetworkReply *rawReply, std::optional<std::chrono::milliseconds> limit)
{
    std::unique_ptr<QNetworkReply> reply(rawReply);
    // No limit becomes -1, which waits without a timeout.
    const bool finished = co_await qCoro(reply.get()).waitForFinished(limit.value_or(std::chrono::milliseconds(-1)));
    if (!finished) {
        reply->abort();
        throw TimeoutError(QStringLiteral("Request timed out"));
    }
    // Judged by status, not by Qt's error: a 404 has a status and is returned with its body for
    // the caller to judge, while a refused connection has none and raises.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        throwNetworkError(*reply);
    HttpReply result;
    result.status = status.toInt();
    result.body = reply->readAll();
    result.contentType = QString::fromLatin1(reply->rawHeader("Content-Type"));
    co_return result;
}
} // namespace

QCoro::Task<HttpReply> HttpClient::get(QUrl url, Headers headers, std::optional<std::chrono::milliseconds> limit)
{
    co_return co_await finish(NetworkAccessManagerFactory::shared().get(makeRequest(url, headers)), limit);
}

QCoro::Task<HttpReply> HttpClient::post(QUrl url, Headers headers, QByteArray body,
                                        std::optional<std::chrono::milliseconds> limit)
{
    co_return co_await finish(NetworkAccessManagerFactory::shared().post(makeRequest(url, headers), body), limit);
}

} // namespace mosswick
