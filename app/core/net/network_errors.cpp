#include "network_errors.h"

#include "core/errors.h"

namespace mosswick {

namespace {
// A proxy that cannot be reached is a connection that could not be made, like a host that cannot;
// a proxy that closes or times out is a failure on the way, like a host that does.
bool isSocketError(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
        return true;
    default:
        return false;
    }
}
} // namespace

std::exception_ptr networkErrorOf(QNetworkReply::NetworkError error, const QString &text)
{
    if (isSocketError(error))
        return std::make_exception_ptr(NetworkSocketError(text));
    return std::make_exception_ptr(HttpError(text));
}

void throwNetworkError(const QNetworkReply &reply)
{
    std::rethrow_exception(networkErrorOf(reply.error(), reply.errorString()));
}

} // namespace mosswick
