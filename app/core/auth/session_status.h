#pragma once

#include <QMetaType>
#include <QString>

namespace mosswick {

enum class SessionStatus { authenticated, unauthenticated, deactivated, offline, error };

// "SessionStatus." followed by the value's name, as console lines show it.
QString sessionStatusText(SessionStatus status);

} // namespace mosswick

Q_DECLARE_METATYPE(mosswick::SessionStatus)
