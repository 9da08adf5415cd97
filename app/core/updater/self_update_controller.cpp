#include "self_update_controller.h"

#include "app_version.h"
#include "core/errors.h"
#include "core/platform/private_folder.h"
#include "core/utils/console.h"

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

namespace mosswick {

namespace {
constexpr int requestTimeoutMs = 10000;
} // namespace

SelfUpdateController::SelfUpdateController(QString descriptionUrl, QString runningVersion, bool requireHttps,
                                           QObject *parent)
    : QObject(parent)
    , m_descriptionUrl(std::move(descriptionUrl))
    , m_runningVersion(std::move(runningVersion))
    , m_requireHttps(requireHttps)
{
    m_network.setTransferTimeout(requestTimeoutMs);
    check();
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
    emit stateChanged();
}

void SelfUpdateController::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (qFuzzyCompare(m_progress, progress))
        return;
    m_progress = progress;
    emit progressChanged();
}

QCoro::Task<> SelfUpdateController::check()
{
    QPointer<SelfUpdateController> self(this);
    QPointer<QNetworkReply> reply = m_network.get(QNetworkRequest(QUrl(m_descriptionUrl)));
    co_await qCoro(reply.data()).waitForFinished();
    if (!self || !reply)
        co_return;
    reply->deleteLater();
    try {
        if (reply->error() != QNetworkReply::NoError)
            throw Error(reply->errorString());
        const UpdateDescription description = UpdateDescription::fromJson(reply->readAll());
        const auto offered = AppVersion::parse(description.version);
        const auto running = AppVersion::parse(m_runningVersion);
        if (!running || !offered || *offered <= *running) {
            setState(State::UpToDate);
            co_return;
        }
        m_description = description;
        setState(State::UpdateAvailable);
    } catch (const std::exception &error) {
        // A failed check only means no prompt this time.
        consoleLine(QStringLiteral("Update check failed: ") + QString::fromUtf8(error.what()));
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
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        setState(State::Failed, QStringLiteral("Cannot save the update: ") + file->errorString());
        QDir(folder).removeRecursively();
        co_return;
    }

    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto writeFailed = std::make_shared<bool>(false);
    QPointer<QNetworkReply> raw = m_network.get(QNetworkRequest(url));
    raw->setReadBufferSize(256 * 1024);
    connect(raw, &QNetworkReply::readyRead, raw, [reply = raw.data(), file, hash, writeFailed] {
        const QByteArray chunk = reply->readAll();
        hash->addData(chunk);
        if (file->write(chunk) != chunk.size())
            *writeFailed = true;
    });
    connect(raw, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64 total) {
        if (total > 0)
            setProgress(double(received) / double(total));
    });
    co_await qCoro(raw.data()).waitForFinished();
    if (!self || !raw)
        co_return;
    raw->deleteLater();
    const QByteArray rest = raw->readAll();
    hash->addData(rest);
    file->write(rest);
    file->close();

    QString failure;
    if (raw->error() != QNetworkReply::NoError)
        failure = QStringLiteral("The update could not be downloaded: ") + raw->errorString();
    else if (*writeFailed || file->error() != QFileDevice::NoError)
        failure = QStringLiteral("Cannot save the update: ") + file->errorString();
    else if (hash->result() != m_description.sha256)
        failure = QStringLiteral("The downloaded update does not match its published SHA-256 digest; it was deleted "
                                 "and will not be run");
    if (!failure.isEmpty()) {
        QDir(folder).removeRecursively();
        setState(State::Failed, failure);
        co_return;
    }
    setProgress(1.0);
    m_installerPath = path;
    setState(State::ReadyToInstall);
}

} // namespace mosswick
