/*
 * Reads a PEM file named by the environment and adds its certificates to Qt's process-wide default
 * TLS configuration. Each way out after a path was found leaves a console line, and the
 * configuration changes only once at least one certificate was parsed.
 */
#include "extra_trust.h"

#include "build_settings.h"
#include "core/utils/console.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

namespace mosswick {

namespace {
constexpr qint64 maxCaFileSize = 1024 * 1024;
} // namespace

QString extraCaFile()
{
    // Like the address overrides: development and test builds only.
    return MOSSWICK_ENV_OVERRIDES ? qEnvironmentVariable("MOSSWICK_EXTRA_CA_FILE") : QString();
}

bool trustExtraCertificateAuthorities()
{
    const QString path = extraCaFile();
    if (path.isEmpty())
        return true;
    QFile file(path);
    // The size is asked only after a successful open, so below an open file means too large and a
    // closed one means the open failed. Exactly 1 MiB still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxCaFileSize) {
        consoleLine(QStringLiteral("Extra certificate authorities not read: ") + path
                    + (file.isOpen() ? QStringLiteral(": too large") : QStringLiteral(": ") + file.errorString()));
        return false;
    }
    const QList<QSslCertificate> authorities = QSslCertificate::fromData(file.readAll(), QSsl::Pem);
    if (authorities.isEmpty()) {
        consoleLine(QStringLiteral("Extra certificate authorities not read: ") + path + QStringLiteral(": no certificate in it"));
        return false;
    }
    // defaultConfiguration gives a copy: adding to it keeps the authorities already there, and
    // nothing takes effect until it is set back.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorities);
    QSslConfiguration::setDefaultConfiguration(configuration);
    consoleLine(QStringLiteral("Trusting %1 extra certificate authorities from ").arg(authorities.size()) + path);
    return true;
}

} // namespace mosswick
