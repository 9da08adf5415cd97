/*
 * Declares the QML singleton through which components read two account page addresses. Both
 * properties are CONSTANT, so a QML binding is never told of a later change.
 */
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace mosswick {

// Addresses the shared components open in the browser.
class AppLinks : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString apiAccountUrl READ apiAccountUrl CONSTANT)
    Q_PROPERTY(QString webAccountUrl READ webAccountUrl CONSTANT)

public:
    using QObject::QObject;
    static AppLinks *create(QQmlEngine *, QJSEngine *);

    QString apiAccountUrl() const;
    QString webAccountUrl() const;
};

} // namespace mosswick
