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

QUrl ImageUtils::getNetworkImage(const QString &address)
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

QUrl ImageUtils::bannerSource(const QString &bannerImage)
{
    // A pack without a banner shows the placeholder; the host's bare root is no picture, and
    // asking it for one would cost each such card a request that can only fail.
    if (bannerImage.trimmed().isEmpty())
        return placeholder();
    return getNetworkImage(imageBase() + QLatin1Char('/') + bannerImage);
}

} // namespace mosswick
