#pragma once

#include "core/updater/self_update_controller.h"

#include <QObject>
#include <QtQml/qqml.h>

namespace mosswick {

// Makes the core's update controller and its states known to QML; the home screen makes it.
struct SelfUpdateControllerForeign
{
    Q_GADGET
    QML_FOREIGN(mosswick::SelfUpdateController)
    QML_NAMED_ELEMENT(SelfUpdateController)
    QML_UNCREATABLE("The home screen makes the update controller")
};

} // namespace mosswick
