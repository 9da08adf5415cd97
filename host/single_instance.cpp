#include "single_instance.h"

#include "core/platform/private_folder.h"
#include "core/utils/console.h"
#include "link_hand_off.h"

#include <QCoro/QCoroLocalSocket>
#include <QCoro/QCoroTimer>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStringDecoder>
#include <QTimer>

#include <chrono>

#include <unistd.h>

namespace mosswick {

namespace {
using namespace std::chrono_literals;

// A Unix socket's path must fit sockaddr_un.
constexpr qsizetype maxSocketPathBytes = 100;
// How long a later start keeps trying while the first one is still starting up.
constexpr int handOffAttempts = 50;
constexpr auto handOffRetryDelay = 100ms;
// A client that connects and never finishes its message is dropped.
constexpr int messageTimeoutMs = 5000;

QString baseName()
{
    // The temporary folder is shared by all users; the user's id keeps their instances apart.
    return QStringLiteral("Mosswick-%1").arg(getuid());
}
} // namespace

SingleInstance::SingleInstance(QString runtimeFolder, QObject *parent)
    : QObject(parent), m_folder(std::move(runtimeFolder))
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists())
        return runtime;
    // Never the shared temporary folder itself: anyone could hold the lock or answer on the
    // socket there. Without a private folder this start runs as a first instance without the rule.
    try {
        return PrivateFolder::temporaryFolder();
    } catch (const std::exception &error) {
        consoleLine(QString::fromUtf8(error.what()));
        return QString();
    }
}

QString SingleInstance::lockFilePath() const
{
    return QDir(m_folder).filePath(baseName() + QStringLiteral(".lock"));
}

QString SingleInstance::serverName() const
{
    const QString path = QDir(m_folder).filePath(baseName() + QStringLiteral(".socket"));
    if (path.toLocal8Bit().size() <= maxSocketPathBytes)
        return path;
    // Too long for a socket path: a name derived from the folder, which Qt places in the
    // temporary folder.
    const QByteArray digest = QCryptographicHash::hash(m_folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return baseName() + QLatin1Char('-') + QString::fromLatin1(digest.left(16));
}

bool SingleInstance::claim()
{
    if (m_folder.isEmpty())
        return true;
    if (m_lock && m_lock->isLocked())
        return true;
    QDir().mkpath(m_folder);
    m_lock = std::make_unique<QLockFile>(lockFilePath());
    // The lock of a crashed instance is taken over (its process is gone), never one that is old.
    m_lock->setStaleLockTime(0);
    return m_lock->tryLock(0);
}

bool SingleInstance::listen()
{
    if (m_folder.isEmpty())
        return false;
    if (m_server != nullptr)
        return m_server->isListening();
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (m_server->listen(serverName()))
        return true;
    // A socket left behind by a crashed instance; holding the lock, this instance owns the name.
    QLocalServer::removeServer(serverName());
    return m_server->listen(serverName());
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readMessage(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(messageTimeoutMs, socket, [socket] { socket->abort(); });
        readMessage(socket);
    }
}

void SingleInstance::readMessage(QLocalSocket *socket)
{
    // One line: the link in UTF-8, or nothing. Anything longer than a link can be is dropped.
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > LinkHandOff::maxLinkBytes + 1)
            socket->abort();
        return;
    }
    QByteArray line = socket->readLine(LinkHandOff::maxLinkBytes + 2);
    if (!line.endsWith('\n')) {
        socket->abort();
        return;
    }
    line.chop(1);
    socket->disconnectFromServer();

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString link = decoder.decode(line);
    if (decoder.hasError() || (!link.isEmpty() && !LinkHandOff::isAcceptableLink(link)))
        return;
    Q_EMIT messageReceived(link);
}

QCoro::Task<bool> SingleInstance::handOff(QString link)
{
    const QByteArray message = (LinkHandOff::isAcceptableLink(link) ? link.toUtf8() : QByteArray()) + '\n';
    const QString name = serverName();
    // The first instance may hold the lock and not listen yet.
    for (int attempt = 0; attempt < handOffAttempts; ++attempt) {
        QLocalSocket socket;
        socket.connectToServer(name);
        // A missing server fails at once; only a connection still in progress is waited for.
        bool connected = socket.state() == QLocalSocket::ConnectedState;
        if (socket.state() == QLocalSocket::ConnectingState)
            connected = co_await qCoro(socket).waitForConnected(1s);
        if (connected) {
            socket.write(message);
            // The first instance closes the connection once it has read the line.
            co_return co_await qCoro(socket).waitForDisconnected(5s);
        }
        co_await QCoro::sleepFor(handOffRetryDelay);
    }
    co_return false;
}

} // namespace mosswick
