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

#include <sys/socket.h>
#include <sys/types.h>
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
    // The user's id keeps different users' instances apart where a name is seen by all.
    return QStringLiteral("Mosswick-%1").arg(getuid());
}

QString socketPathIn(const QString &folder)
{
    return QDir(folder).filePath(baseName() + QStringLiteral(".socket"));
}

// Whether the process at the other end of a connected local socket runs as this user. An abstract
// socket name has no owner and no permissions: anyone may take it first or call it.
bool peerIsThisUser(qintptr descriptor)
{
#ifdef Q_OS_LINUX
    struct ucred credentials = {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0
           && credentials.uid == ::geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(descriptor), &uid, &gid) == 0 && uid == ::geteuid();
#endif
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
    // socket there. Only the one folder every start of this user finds, never a stand-in of a
    // random name; without it this start runs as a first instance without the rule.
    try {
        return PrivateFolder::ensure(PrivateFolder::temporaryFolderPath());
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
    if (m_folder.isEmpty())
        return QString();
    if (!usesAbstractName())
        return socketPathIn(m_folder);
#ifdef Q_OS_LINUX
    // Too long for a socket path, and never a name in the shared temporary folder, where another
    // user could take it first: a name in Linux's abstract namespace, derived from the folder.
    const QByteArray digest = QCryptographicHash::hash(m_folder.toUtf8(), QCryptographicHash::Sha256).toHex();
    return baseName() + QLatin1Char('-') + QString::fromLatin1(digest.left(32));
#else
    return QString();
#endif
}

bool SingleInstance::usesAbstractName() const
{
    return !m_folder.isEmpty() && socketPathIn(m_folder).toLocal8Bit().size() > maxSocketPathBytes;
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
    const QString name = serverName();
    if (name.isEmpty()) {
        consoleLine(QStringLiteral("No private place for the single-instance socket: the runtime folder's path is too long"));
        return false;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(usesAbstractName() ? QLocalServer::AbstractNamespaceOption : QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
    if (m_server->listen(name))
        return true;
    // An abstract name vanishes with its process: one still taken is someone else's.
    if (usesAbstractName()) {
        consoleLine(QStringLiteral("The single-instance socket's name is taken: later starts cannot reach this instance"));
        return false;
    }
    // A socket left behind by a crashed instance; holding the lock, this instance owns the name.
    QLocalServer::removeServer(name);
    return m_server->listen(name);
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (!peerIsThisUser(socket->socketDescriptor())) {
            // Links come from this user's own starts only.
            socket->abort();
            socket->deleteLater();
            continue;
        }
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
    if (name.isEmpty()) {
        consoleLine(QStringLiteral("No private place for the single-instance socket: the link is not handed over"));
        co_return false;
    }
    // The first instance may hold the lock and not listen yet.
    for (int attempt = 0; attempt < handOffAttempts; ++attempt) {
        QLocalSocket socket;
        if (usesAbstractName())
            socket.setSocketOptions(QLocalSocket::AbstractNamespaceOption);
        socket.connectToServer(name);
        // A missing server fails at once; only a connection still in progress is waited for.
        bool connected = socket.state() == QLocalSocket::ConnectedState;
        if (socket.state() == QLocalSocket::ConnectingState)
            connected = co_await qCoro(socket).waitForConnected(1s);
        if (connected && !peerIsThisUser(socket.socketDescriptor())) {
            // The link carries an authorization code: never to another user's process.
            consoleLine(QStringLiteral("Another user answers on the single-instance socket: the link is not handed over"));
            socket.abort();
            co_return false;
        }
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
