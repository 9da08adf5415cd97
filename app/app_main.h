#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace mosswick {

// The exact argument that selects the headless installer helper mode.
inline const QString installerHelperFlag = QStringLiteral("--install-helper");

bool isInstallerHelperStart(const QStringList &arguments);

// The argument list as the log shows it: "[a, b]". A nameapp link loses its query, so that the
// authorization code and the state of a sign-in return link never reach the log.
QString argumentsForLog(const QStringList &arguments);

// The application module's entry: brings up the log, then runs the installer helper (which ends
// the process) or starts the user interface. Needs a QCoreApplication for the helper and a
// QGuiApplication for the user interface.
QCoro::Task<> appMain(QStringList arguments);

} // namespace mosswick
