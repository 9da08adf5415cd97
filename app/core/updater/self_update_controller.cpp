#include "self_update_controller.h"

#include "app_version.h"
#include "core/errors.h"
#include "core/net/cancel_exception.h"
#include "core/net/file_downloader.h"
#include "core/net/network_access_manager_factory.h"
#include "core/net/network_errors.h"
#include "core/net/temporary_files.h"
#include "core/platform/private_folder.h"
#include "core/utils/console.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace mosswick {

namespace {
// A check or download that brings no data for this long is given up.
constexpr std::chrono::milliseconds requestTimeout{10000};
} // namespace

SelfUpdateController::SelfUpdateController(QString descriptionUrl, QString runningVersion, bool requireHttps,
                                           QObject *parent)
    : QObject(parent)
    , m_descriptionUrl(std::move(descriptionUrl))
    , m_runningVersion(std::move(runningVersion))
    , m_requireHttps(requireHttps)
    , m_network(NetworkAccessManagerFactory::create(requestTimeout))
{
    check();
}

SelfUpdateController::~SelfUpdateController()
{
    m_stop->cancel();
}

QString SelfUpdateController::safeInstallerFileName(const QString &url)
{
    static const QRegularExpression safe(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._+-]{0,99}$"));
    const QString name = QUrl(url).fileName();
    return safe.match(name).hasMatch() ? name : QStringLiteral("Mosswick-Setup.exe");
}

void SelfUpdateController::setState(State state, const QString &errorText)
{
    if (m_state == state && m_errorText == errorText)
        return;
    m_state = state;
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

QCoro::Task<> SelfUpdateController::check()
{
    QPointer<SelfUpdateController> self(this);
    QPointer<QNetworkReply> reply = m_network->get(QNetworkRequest(QUrl(m_descriptionUrl)));
    co_await qCoro(reply.data()).waitForFinished();
    if (!self || !reply)
        co_return;
    reply->deleteLater();
    try {
        if (reply->error() != QNetworkReply::NoError)
            throwNetworkError(*reply);
        const UpdateDescription description = UpdateDescription::fromJson(reply->readAll());
        const auto offered = AppVersion::parse(description.version);
        const auto running = AppVersion::parse(m_runningVersion);
        m_checkError.clear();
        if (!running || !offered || *offered <= *running) {
            setState(State::UpToDate);
            co_return;
        }
        m_description = description;
        setState(State::UpdateAvailable);
    } catch (const std::exception &error) {
        // A failed check only means no prompt this time.
        consoleLine(QStringLiteral("Update check failed: ") + QString::fromUtf8(error.what()));
        m_checkError = QString::fromUtf8(error.what());
        setState(State::UpToDate);
    }
}

void SelfUpdateController::startUpdate()
{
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
    setState(State::Checking);
    check();
}

QCoro::Task<> SelfUpdateController::download()
{
    QPointer<SelfUpdateController> self(this);
    const QUrl url(m_description.url);
    if (m_requireHttps && url.scheme() != QLatin1String("https")) {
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
        made.setAutoRemove(false);
        folder = made.path();
    } catch (const std::exception &error) {
        setState(State::Failed, QStringLiteral("Cannot save the update: ") + QString::fromUtf8(error.what()));
        co_return;
    }
    const QString path = QDir(folder).filePath(safeInstallerFileName(m_description.url));

    FileDownloader downloader(NetworkAccessManagerFactory::create(requestTimeout));
    downloader.setTargetFile(path);
    downloader.setExpectedSha256(QString::fromLatin1(m_description.sha256.toHex()));
    downloader.setResumeAttempts(0);
    // A named lambda, moved in: GCC 12 destroys a temporary coroutine argument twice.
    ProgressCallback progress = [self](double value) {
        if (self)
            self->setProgress(value);
    };
    QString failure;
    try {
        co_await downloader.download(m_description.url, m_stop, std::move(progress));
        // Once verified, the installer is the interface's to start, also after a quit.
        TemporaryFiles::release(path);
    } catch (const CancelException &) {
        // The controller is gone.
    } catch (const FormatError &) {
        failure = QStringLiteral("The downloaded update does not match its published SHA-256 digest; it was deleted "
                                 "and will not be run");
    } catch (const FileSystemError &error) {
        failure = QStringLiteral("Cannot save the update: ") + QString::fromUtf8(error.what());
    } catch (const std::exception &error) {
        failure = QStringLiteral("The update could not be downloaded: ") + QString::fromUtf8(error.what());
    }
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

} // namespace mosswick
