#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace mosswick {

// The footer's user button measures the name so the button hugs it, up to a limit.
class UserNameMetrics : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont nameFont READ nameFont CONSTANT)
    Q_PROPERTY(int maximumNameWidth READ maximumNameWidth CONSTANT)

public:
    using QObject::QObject;
    static UserNameMetrics *create(QQmlEngine *, QJSEngine *);

    static QFont nameFont();
    int maximumNameWidth() const { return 200; }

    // The name laid out on one line in the name font, at most 200 pixels.
    Q_INVOKABLE double calculateUsernameWidth(const QString &name) const;
    // The whole button: 84 + name width + 4 + 22.
    Q_INVOKABLE double buttonWidth(const QString &name) const;
};

} // namespace mosswick
