#pragma once

#include <QQmlNetworkAccessManagerFactory>

namespace mosswick {

// Hands the QML engine (banners and any other picture a screen loads over HTTP) the project's
// caching manager, kept in the per-user cache folder.
class QmlNetworkAccessManagerFactory : public QQmlNetworkAccessManagerFactory
{
public:
    QNetworkAccessManager *create(QObject *parent) override;
};

} // namespace mosswick
