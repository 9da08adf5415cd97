/*
 * Runs the application's own update from the signed description to the started installer. check
 * fetches the description and its signature, compares versions and stores an accepted offer;
 * download fetches the installer named there into a private folder; launchInstaller hands it over
 * with the same digest and size. m_state gates the public calls, and stateChanged also announces
 * other properties, so these are set before setState. check and download are coroutines that may
 * outlive the object, so they test a QPointer to it before touching members after a wait.
 */
#include "self_update_controller.h"

#include "app_version.h"
#include "build_settings.h"
#include "core/errors.h"
#include "core/net/cancelled_error.h"
#include "core/net/file_downloader.h"
#include "core/net/network_access_manager_factory.h"
#include "core/net/network_errors.h"
#include "core/net/temporary_files.h"
#include "core/platform/private_folder.h"
#include "core/utils/console.h"
#include "newest_seen_version.h"
#include "update_signing_keys.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace mosswick {

namespace {
// A check or download that brings no data for this long is given up.
constexpr std::chrono::milliseconds requestTimeout{10000};
// No description or signature of ours comes near these.
constexpr qint64 maxDescriptionSize = 256 * 1024;
constexpr qint64 maxSignatureSize = 1024;
} // namespace

UpdateTrust UpdateTrust::ofThisBuild()
{
    return {UpdateSigningKeys::trusted(), !MOSSWICK_ENV_OVERRIDES, NewestSeenVersion::defaultFile()};
}

SelfUpdateController::SelfUpdateController(QString descriptionUrl, QString runningVersion, UpdateTrust trust,
                                           QObject *parent)
    : QObject(parent)
    , m_descriptionUrl(std::move(descriptionUrl))
    , m_runningVersion(std::move(runningVersion))
    , m_trust(std::move(trust))
    , m_network(NetworkAccessManagerFactory::create(requestTimeout))
{
    // Runs up to its first wait inside the constructor, so it comes after the members are set;
    // m_state is Checking from the start.
    check();
}

SelfUpdateController::~SelfUpdateController()
{
    // A download still waiting shares this token and ends with CancelledError; its own cleanup
    // then removes the folder.
    m_stop->cancel();
}

QString SelfUpdateController::safeInstallerFileName(const QString &url)
{
    // One character outside the set costs the whole name: "my app.exe" becomes
    // "Mosswick-Setup.exe". A leading dot or dash is refused as well, and so is an empty name or
    // one above 100 characters.
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,99}$"));
    const QString name = QUrl(url).fileName();
    return safe.match(name).hasMatch() ? name : QStringLiteral("Mosswick-Setup.exe");
}

QString SelfUpdateController::signatureUrl(const QString &descriptionUrl)
{
    QUrl url(descriptionUrl);
    // Added to the path and not to the whole text, so a query stays last: "/latest.json?x=1" gives
    // "/latest.json.sig?x=1".
    url.setPath(url.path() + QStringLiteral(".sig"));
    return url.toString();
}

void SelfUpdateController::setState(State state, const QString &errorText)
{
    if (m_state == state && m_errorText == errorText)
        return;
    m_state = state;
    // A call without errorText clears the earlier error.
    m_errorText = errorText;
    Q_EMIT stateChanged();
}

void SelfUpdateController::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (qFuzzyCompare(m_progress, progress))
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

QCoro::Task<QByteArray> SelfUpdateController::fetch(QString url, qint64 maxSize, bool missingIsEmpty)
{
    QPointer<QNetworkReply> reply = m_network->get(QNetworkRequest(QUrl(url)));
    co_await qCoro(reply.data()).waitForFinished();
    // The reply belongs to m_network and goes with it when the controller is destroyed; the
    // pointer is then null, and no member may be touched.
    if (!reply)
        throw CancelledError();
    reply->deleteLater();
    if (missingIsEmpty && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 404)
        co_return QByteArray();
    if (reply->error() != QNetworkReply::NoError)
        throwNetworkError(*reply);
    // One byte over the limit is enough to tell: for 1024, up to 1025 are read, and 1025 is too
    // large.
    const QByteArray body = reply->read(maxSize + 1);
    if (body.size() > maxSize)
        throw FormatError(QStringLiteral("%1 is too large").arg(url));
    co_return body;
}

void SelfUpdateController::refuse(const QString &why)
{
    consoleLine(QStringLiteral("Update refused: ") + why);
    m_checkError = why;
    setState(State::UpToDate);
}

QCoro::Task<> SelfUpdateController::check()
{
    QPointer<SelfUpdateController> self(this);
    QByteArray json;
    QByteArray signature;
    try {
        // The controller may go during either fetch, so it is tested before the second one reads
        // members again.
        json = co_await fetch(m_descriptionUrl, maxDescriptionSize, false);
        if (!self)
            co_return;
        // A missing signature is the description's fault, not the network's: refused below.
        signature = co_await fetch(signatureUrl(m_descriptionUrl), maxSignatureSize, true);
    } catch (const CancelledError &) {
        co_return;
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // A failed check only means no prompt this time.
        consoleLine(QStringLiteral("Update check failed: ") + QString::fromUtf8(error.what()));
        m_checkError = QString::fromUtf8(error.what());
        setState(State::UpToDate);
        co_return;
    }
    if (!self)
        co_return;
    m_checkError.clear();

    // SignatureError is caught ahead of the general handler, so that it is logged as a refusal and
    // not as a failed check; both end as up to date.
    UpdateDescription description;
    try {
        description = UpdateDescription::fromSigned(json, signature, m_trust.keys);
    } catch (const SignatureError &error) {
        refuse(error.text());
        co_return;
    } catch (const std::exception &error) {
        consoleLine(QStringLiteral("Update check failed: ") + QString::fromUtf8(error.what()));
        m_checkError = QString::fromUtf8(error.what());
        setState(State::UpToDate);
        co_return;
    }
    // Dereferenced unchecked: this counts on fromSigned passing only versions that
    // AppVersion::parse accepts.
    const AppVersion offered = *AppVersion::parse(description.version);
    const auto running = AppVersion::parse(m_runningVersion);
    if (!running) {
        setState(State::UpToDate);
        co_return;
    }
    // Old descriptions stay validly signed for ever: replaying one must not bring back a version
    // whose faults were since mended.
    if (offered < *running) {
        refuse(QStringLiteral("version %1 is older than the running %2").arg(description.version, m_runningVersion));
        co_return;
    }
    // With 1.5.0 seen while 1.4.0 runs, 1.4.1 is refused; 1.5.0 itself passes, so a dismissed
    // offer can come back.
    if (const auto seen = NewestSeenVersion::read(m_trust.newestSeenFile); seen && offered < *seen) {
        refuse(QStringLiteral("version %1 is older than %2, offered before").arg(description.version, seen->toString()));
        co_return;
    }
    // Raised once both checks have passed, and before the equality test, so an offer equal to the
    // running version is recorded too.
    NewestSeenVersion::raiseTo(m_trust.newestSeenFile, description.version);
    if (offered == *running) {
        setState(State::UpToDate);
        co_return;
    }
    // Set only for an accepted offer; download and launchInstaller rely on it.
    m_description = description;
    setState(State::UpdateAvailable);
}

void SelfUpdateController::startUpdate()
{
    // From Failed this retries the stored offer. While a download runs, a second call finds
    // Downloading, which download sets before its first wait.
    if (m_state != State::UpdateAvailable && m_state != State::Failed)
        return;
    download();
}

void SelfUpdateController::dismiss()
{
    if (m_state == State::UpdateAvailable || m_state == State::Failed)
        setState(State::UpToDate);
}

void SelfUpdateController::checkAgain()
{
    if (m_state == State::Checking || m_state == State::Downloading || m_state == State::ReadyToInstall)
        return;
    // Set before the check starts, so a second call is ignored instead of starting another.
    setState(State::Checking);
    check();
}

QCoro::Task<> SelfUpdateController::download()
{
    QPointer<SelfUpdateController> self(this);
    const QUrl url(m_description.url);
    if (m_trust.requireHttps && url.scheme() != QLatin1String("https")) {
        setState(State::Failed, QStringLiteral("The update's address is not secure (HTTPS is required): ") + url.toString());
        co_return;
    }
    setProgress(0.0);
    setState(State::Downloading);

    // A new folder of a random name inside this user's private one: nobody can have prepared
    // it, and nobody else can swap the installer between its check and its start.
    QString folder;
    try {
        QTemporaryDir made(QDir(PrivateFolder::temporaryFolder()).filePath(QStringLiteral("update-XXXXXX")));
        if (!made.isValid())
            throw FileSystemError(made.errorString());
        // made goes out of scope with this block and would take the folder along; from here on the
        // failure branch below has to remove it.
        made.setAutoRemove(false);
        folder = made.path();
    } catch (const std::exception &error) {
        setState(State::Failed, QStringLiteral("Cannot save the update: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    const QString path = QDir(folder).filePath(safeInstallerFileName(m_description.url));

    // A manager of its own, since m_network goes away with the controller while this coroutine may
    // still run.
    FileDownloader downloader(NetworkAccessManagerFactory::create(requestTimeout));
    downloader.setTargetFile(path);
    downloader.setExpectedSha256(QString::fromLatin1(m_description.sha256.toHex()));
    downloader.setExpectedSize(m_description.size);
    downloader.setResumeAttempts(0);
    // A named lambda, moved in: GCC 12 destroys a temporary coroutine argument twice.
    ProgressCallback progress = [self](double value) {
        if (self)
            self->setProgress(value);
    };
    // Collected here so that one place below does the cleanup. The specific errors are caught
    // before std::exception, which would take them otherwise.
    QString failure;
    try {
        co_await downloader.download(m_description.url, m_stop, std::move(progress));
        // Once verified, the installer is the interface's to start, also after a quit.
        TemporaryFiles::release(path);
    } catch (const CancelledError &) {
        // The controller is gone.
    } catch (const FormatError &) {
        failure = QStringLiteral("The downloaded update does not match the size and SHA-256 digest of its signed "
                                 "description; it was deleted and will not be run");
    } catch (const FileSystemError &error) {
        failure = QStringLiteral("Cannot save the update: ") + QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        failure = QStringLiteral("The update could not be downloaded: ") + QString::fromUtf8(error.what());
    }
    // A cancelled download leaves failure empty and is recognised by the missing controller; the
    // folder is removed in both cases.
    if (!self || !failure.isEmpty()) {
        QDir(folder).removeRecursively();
        if (self)
            setState(State::Failed, failure);
        co_return;
    }
    setProgress(1.0);
    m_installerPath = path;
    setState(State::ReadyToInstall);
}

std::optional<InstallerLaunch::Outcome> SelfUpdateController::launchInstaller()
{
    if (m_state != State::ReadyToInstall || m_installerPath.isEmpty())
        return std::nullopt;
    // A copy, because a refusal clears m_installerPath.
    const QString path = m_installerPath;
    try {
        // The digest and size come from the signed description, not from the file.
        return InstallerLaunch::launch({path, m_description.sha256, m_description.size});
    } catch (const InstallerRefused &error) {
        consoleLine(QStringLiteral("Update refused: the downloaded installer cannot be trusted: ") + error.text());
        // The file alone, then its folder if empty: the names may lead elsewhere by now.
        QFile::remove(path);
        QDir().rmdir(QFileInfo(path).absolutePath());
        m_installerPath.clear();
        setState(State::Failed, QStringLiteral("The update was deleted and will not be started: ") + error.text());
    } catch (const std::exception &error) {
        // The file and its path stay, but the Failed state turns further calls away until
        // startUpdate has downloaded again.
        setState(State::Failed, QStringLiteral("The installer could not be started: ") + QString::fromUtf8(error.what()));
    }
    return std::nullopt;
}

} // namespace mosswick
