/*
 * Gives each session status its fixed text; the switch has no default, so compilers that warn
 * about unhandled enumerators can flag a new one.
 */
#include "session_status.h"

namespace mosswick {

QString sessionStatusText(SessionStatus status)
{
    switch (status) {
    case SessionStatus::authenticated:
        return QStringLiteral("SessionStatus.authenticated");
    case SessionStatus::unauthenticated:
        return QStringLiteral("SessionStatus.unauthenticated");
    case SessionStatus::deactivated:
        return QStringLiteral("SessionStatus.deactivated");
    case SessionStatus::offline:
        return QStringLiteral("SessionStatus.offline");
    case SessionStatus::error:
        return QStringLiteral("SessionStatus.error");
    }
    // Reached only by a value outside the enumerators, such as a cast integer.
    return QStringLiteral("SessionStatus.error");
}

} // namespace mosswick
