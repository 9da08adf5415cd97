#include "image_utils.h"

#include "config/app_config.h"

namespace mosswick {

QUrl ImageUtils::placeholder()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Mosswick/assets/images/logo-mosswick.png"));
}

QString ImageUtils::imageBase()
{
    return AppConfig::imageBase();
}

QUrl ImageUtils::getNetworkImage(const QString &address) const
{
    if (address.isEmpty())
        return placeholder();
    QString text = address;
    const QString scheme = QStringLiteral("https://");
    const qsizetype last = text.lastIndexOf(scheme);
    if (last > 0)
        text = text.mid(last);
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return placeholder();
    return url;
}

QUrl ImageUtils::bannerSource(const QString &bannerImage) const
{
    // A pack without a banner shows the placeholder; the host's bare root is no picture, and
    // asking it for one would cost each such card a request that can only fail.
    if (bannerImage.trimmed().isEmpty())
        return placeholder();
    const QUrl source = getNetworkImage(imageBase() + QLatin1Char('/') + bannerImage);
    // A full address in the catalogue may point anywhere: a banner comes from the image host
    // alone, or the card shows none.
    return isOnImageHost(source) ? source : placeholder();
}

bool ImageUtils::isOnImageHost(const QUrl &address)
{
    const QUrl host(imageBase());
    const auto portOf = [](const QUrl &url) {
        return url.port(url.scheme() == QLatin1String("https") ? 443 : url.scheme() == QLatin1String("http") ? 80 : -1);
    };
    return host.isValid() && !host.host().isEmpty() && address.scheme() == host.scheme()
           && address.host() == host.host() && portOf(address) == portOf(host);
}

} // namespace mosswick
