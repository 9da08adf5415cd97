#pragma once

#include <QNetworkReply>
#include <QString>

#include <exception>

namespace mosswick {

// The exception for a transfer that failed with a network error: NetworkSocketError when no
// connection could be made (refused, host or proxy not found, no network), HttpError for anything
// that went wrong once connected (closed early, timed out, TLS, protocol). The text is the reply's.
std::exception_ptr networkErrorOf(QNetworkReply::NetworkError error, const QString &text);

[[noreturn]] void throwNetworkError(const QNetworkReply &reply);

} // namespace mosswick
