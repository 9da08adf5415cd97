/*
 * Relays links, errors and the stream's end to listeners as signals of one process-wide object.
 */
#include "deep_link_stream.h"

namespace mosswick {

DeepLinkStream &DeepLinkStream::instance()
{
    static DeepLinkStream stream;
    return stream;
}

void DeepLinkStream::deliver(const QString &link)
{
    Q_EMIT linkReceived(link);
}

void DeepLinkStream::deliverError(const QString &error)
{
    Q_EMIT streamError(error);
}

void DeepLinkStream::finish()
{
    Q_EMIT finished();
}

void DeepLinkStream::setInitialLink(const QString &link)
{
    // Setting the same link again is silent, so listeners hear real changes only.
    if (m_initialLink == link)
        return;
    m_initialLink = link;
    Q_EMIT initialLinkChanged();
}

} // namespace mosswick
