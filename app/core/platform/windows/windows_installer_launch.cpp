#include "build_settings.h"
#include "core/platform/installer_launch.h"
#include "win32/installer_start.h"

#include <QDir>

namespace mosswick {

namespace {

// Development and test builds may do without Authenticode (MOSSWICK_SKIP_INSTALLER_SIGNATURE=1),
// like their extra certificate authorities; a release build always checks.
bool signatureChecked()
{
    return !(MOSSWICK_ENV_OVERRIDES && qEnvironmentVariable("MOSSWICK_SKIP_INSTALLER_SIGNATURE") == QLatin1String("1"));
}

} // namespace

InstallerLaunch::Outcome InstallerLaunch::launch(const ExpectedInstaller &installer)
{
    const QString signer = QStringLiteral(MOSSWICK_INSTALLER_SIGNER);
    // A release build that names no signer would accept anyone's signature.
    if (!MOSSWICK_ENV_OVERRIDES && signer.isEmpty())
        throw InstallerRefused(QStringLiteral("this build names no installer signer"));
    win32::InstallerRequest request;
    request.path = QDir::toNativeSeparators(installer.path).toStdWString();
    request.sha256Hex = installer.sha256.toHex().toStdString();
    request.size = static_cast<unsigned long long>(installer.size);
    request.checkSignature = signatureChecked();
    request.signer = signer.toStdString();
    const win32::InstallerStartResult result = win32::startVerifiedInstaller(request);
    if (result.refused)
        throw InstallerRefused(QString::fromStdString(result.error));
    if (!result.started)
        throw Error(QString::fromStdString(result.error));
    return Outcome::Started;
}

} // namespace mosswick
