#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace mosswick {

// Turns a banner address into a picture source: a network picture for a usable absolute address,
// the bundled placeholder otherwise.
class ImageUtils : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QUrl placeholder READ placeholder CONSTANT)
    Q_PROPERTY(QString imageBase READ imageBase CONSTANT)

public:
    using QObject::QObject;
    static ImageUtils *create(QQmlEngine *, QJSEngine *) { return new ImageUtils; }

    static QUrl placeholder();
    static QString imageBase();
    // A banner path is a path on the image host; a full address in it wins over the host's prefix.
    Q_INVOKABLE QUrl getNetworkImage(const QString &address) const;
    // The banner of a pack: the image host's base address, "/" and the pack's banner path. Only
    // the image host's pictures are shown; an address elsewhere gives the placeholder.
    Q_INVOKABLE QUrl bannerSource(const QString &bannerImage) const;
    // Same scheme, host and port as the image host's base address (default ports filled in).
    static bool isOnImageHost(const QUrl &address);
};

} // namespace mosswick
