#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

class SelfUpdateController;

// Gives a verified installer to the operating system. Windows: start it and quit, so that it can
// replace the running program. Elsewhere there is nothing to run: open the folder that holds it.
class InstallerHandOver : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    // Refuses anything but a controller whose download has been verified; true when handed over.
    Q_INVOKABLE bool handOver(QObject *controller);
    static bool canHandOver(const SelfUpdateController *controller);

Q_SIGNALS:
    void failed(const QString &text);
    // Handed over without quitting (no installer to run here): what the user is to do next.
    void handedOver(const QString &text);
};

} // namespace mosswick
