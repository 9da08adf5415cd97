#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mosswick {

// The entries of the footer's user menu, in order of declaration. QML names them
// UserMenuOption.MyAccount, .Logout, .Tutorial and .CheckForUpdates.
namespace UserMenuOption {
Q_NAMESPACE
QML_ELEMENT

enum Value { MyAccount, Logout, Tutorial, CheckForUpdates };
Q_ENUM_NS(Value)

} // namespace UserMenuOption

} // namespace mosswick
