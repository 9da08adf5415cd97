/*
 * Runs one Socket.IO connection over a QWebSocket as a state machine of Closed, Opening and
 * Connected. connect() opens the socket; the server's Engine.IO open packet is answered with the
 * namespace connect packet, and only the server's answer to that makes the state Connected. Text
 * frames pass through onTextMessage and, once decoded, onSocketPacket. Failures go to onOpenFailed
 * before that point and to onTransportLost after it; both close the transport and set Closed
 * before they signal, then may schedule a retry. Slots may therefore call connect() or
 * disconnect() themselves, as the later steps check the state again.
 */
#include "socket_io_client.h"

#include "core/errors.h"
#include "socket_io_packet.h"

#include <QUrlQuery>
#include <QWebSocket>

namespace mosswick {

// m_backoff reads m_options, not the moved-from parameter, which relies on m_options being
// declared first in the class.
SocketIoClient::SocketIoClient(SocketIoOptions options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_backoff(m_options.reconnectionDelay, m_options.reconnectionDelayMax, m_options.randomizationFactor)
{
    m_connectTimer.setSingleShot(true);
    m_pingTimer.setSingleShot(true);
    m_reconnectTimer.setSingleShot(true);
    // Covers the whole way to Connected, both handshakes included, since only the namespace answer
    // or closeTransport stops this timer.
    QObject::connect(&m_connectTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Opening)
            onOpenFailed(QStringLiteral("timeout"));
    });
    QObject::connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        if (m_state == State::Connected)
            onTransportLost(QStringLiteral("ping timeout"));
        else if (m_state == State::Opening)
            onOpenFailed(QStringLiteral("ping timeout"));
    });
    // m_reconnecting stays set while the attempt runs, so that its outcome is reported as
    // reconnected or reconnectError.
    QObject::connect(&m_reconnectTimer, &QTimer::timeout, this, [this] {
        if (m_skipReconnect || m_state != State::Closed)
            return;
        Q_EMIT reconnectAttempt(m_backoff.attempts());
        openTransport();
    });
    if (m_options.autoConnect)
        connect();
}

SocketIoClient::~SocketIoClient()
{
    m_skipReconnect = true;
    closeTransport();
}

// Path and query of options.url are replaced, not extended; schemes other than http and https stay
// as given.
QUrl SocketIoClient::transportUrl(const SocketIoOptions &options)
{
    QUrl url = options.url;
    if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    url.setPath(options.path);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("EIO"), QStringLiteral("4"));
    query.addQueryItem(QStringLiteral("transport"), QStringLiteral("websocket"));
    url.setQuery(query);
    return url;
}

// Read when the next Engine.IO handshake arrives; a connection already established keeps what it
// was opened with.
void SocketIoClient::setAuth(std::optional<nlohmann::ordered_json> auth)
{
    m_auth = std::move(auth);
}

// One handler per event name: registering a name again replaces the earlier handler.
void SocketIoClient::on(const QString &event, EventHandler handler)
{
    m_handlers.insert(event, std::move(handler));
}

void SocketIoClient::connect()
{
    if (m_state != State::Closed)
        return;
    // Lifts the block that disconnect() leaves, so that later losses are retried again.
    m_skipReconnect = false;
    if (m_reconnecting)
        return; // the pending attempt connects
    openTransport();
}

void SocketIoClient::disconnect()
{
    m_skipReconnect = true;
    m_reconnectTimer.stop();
    m_reconnecting = false;
    m_backoff.reset();
    m_attemptsExhausted = false;
    const bool wasConnected = m_state == State::Connected;
    // Engine.IO message (4) holding a Socket.IO disconnect (1). It has to go out before
    // closeTransport, which clears m_socket and would make send() drop it.
    if (wasConnected)
        send(QStringLiteral("41"));
    closeTransport();
    m_id.clear();
    setState(State::Closed);
    if (wasConnected)
        Q_EMIT disconnected(QStringLiteral("io client disconnect"));
}

void SocketIoClient::openTransport()
{
    closeTransport();
    auto *socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
    m_socket = socket;
    // The reference server refuses messages over 1 MB (maxHttpBufferSize); nothing we are sent
    // comes near it, and a larger one closes the transport instead of filling memory.
    socket->setMaxAllowedIncomingMessageSize(1000 * 1000);
    QObject::connect(socket, &QWebSocket::textMessageReceived, this, &SocketIoClient::onTextMessage);
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &) {
        // Binary attachments are not used by this service; an unexpected frame is a protocol fault.
        if (m_state == State::Connected)
            onTransportLost(QStringLiteral("parse error"));
        else
            onOpenFailed(QStringLiteral("parse error"));
    });
    // Reached only when the close was not ours, because closeTransport cuts these connections
    // before it closes the socket.
    QObject::connect(socket, &QWebSocket::disconnected, this, [this] {
        if (m_state == State::Connected)
            onTransportLost(QStringLiteral("transport close"));
        else if (m_state == State::Opening)
            onOpenFailed(m_socket && m_socket->error() != QAbstractSocket::UnknownSocketError
                             ? m_socket->errorString()
                             : QStringLiteral("transport close"));
    });
    // Errors that leave the socket in another state do not end the attempt here. When one does,
    // onOpenFailed detaches the socket, so a following disconnected signal cannot count the same
    // failure twice.
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this](QAbstractSocket::SocketError) {
        if (m_state == State::Opening && m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            onOpenFailed(m_socket->errorString());
    });
    if (!m_options.rejectUnauthorized) {
        QObject::connect(socket, &QWebSocket::sslErrors, socket, [socket](const QList<QSslError> &) {
            socket->ignoreSslErrors();
        });
    }
    // Set before open(), because the slots above ignore most events unless the state is Opening.
    setState(State::Opening);
    m_connectTimer.start(m_options.timeout);
    socket->open(transportUrl(m_options));
}

void SocketIoClient::closeTransport()
{
    m_connectTimer.stop();
    m_pingTimer.stop();
    if (!m_socket)
        return;
    QWebSocket *socket = m_socket;
    // Cleared and disconnected before close() or abort(), whose disconnected signal would
    // otherwise re-enter onTransportLost or onOpenFailed.
    m_socket = nullptr;
    socket->disconnect(this);
    QObject::disconnect(socket, nullptr, this, nullptr);
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->close();
    else
        socket->abort();
    // Deferred, since this often runs inside a slot called by this very socket.
    socket->deleteLater();
}

void SocketIoClient::send(const QString &text)
{
    if (m_socket)
        m_socket->sendTextMessage(text);
}

// The first character is the Engine.IO type, the rest its payload: 42["x",1] is a message (4)
// whose Socket.IO packet is 2["x",1]. An empty frame gives a null character and ends as a parse
// error.
void SocketIoClient::onTextMessage(const QString &message)
{
    const QChar type = message.isEmpty() ? QChar() : message.at(0);
    const QString payload = message.mid(1);
    try {
        if (type == QLatin1Char('0')) {
            onEngineOpen(payload);
        } else if (type == QLatin1Char('1')) {
            if (m_state == State::Connected)
                onTransportLost(QStringLiteral("transport close"));
            else
                onOpenFailed(QStringLiteral("transport close"));
        } else if (type == QLatin1Char('2')) {
            // The server pings and the client answers with the same payload; each ping also
            // restarts the wait for the next one.
            send(QStringLiteral("3") + payload);
            resetPingTimer();
        } else if (type == QLatin1Char('3') || type == QLatin1Char('5') || type == QLatin1Char('6')) {
            // pong, upgrade and noop carry nothing for a websocket-only client
        } else if (type == QLatin1Char('4')) {
            onSocketPacket(SocketIoPacket::decode(payload));
        } else {
            throw FormatError(QStringLiteral("unknown Engine.IO packet"));
        }
    } catch (const FormatError &) {
        // Like the reference client: a frame that cannot be decoded ends the connection.
        Q_EMIT error(QStringLiteral("parse error"));
        // A slot of error() may have called disconnect() already; the state is then Closed and
        // neither branch runs.
        if (m_state == State::Connected)
            onTransportLost(QStringLiteral("parse error"));
        else if (m_state == State::Opening)
            onOpenFailed(QStringLiteral("parse error"));
    }
}

// Leaves the state at Opening. Without auth the answer is 40, with it 40 followed by the JSON
// object. A bad handshake throws FormatError, which onTextMessage turns into a failed opening.
void SocketIoClient::onEngineOpen(const QString &payload)
{
    const auto handshake = EngineIoHandshake::decode(payload);
    m_pingInterval = handshake.pingInterval;
    m_pingTimeout = handshake.pingTimeout;
    resetPingTimer();
    SocketIoPacket connectPacket;
    connectPacket.type = SocketIoPacket::Type::Connect;
    if (m_auth)
        connectPacket.data = *m_auth;
    send(QStringLiteral("4") + connectPacket.encode());
}

void SocketIoClient::onSocketPacket(const SocketIoPacket &packet)
{
    if (packet.nsp != QLatin1String("/"))
        return;
    switch (packet.type) {
    case SocketIoPacket::Type::Connect: {
        // A repeated connect packet on a live connection changes nothing.
        if (m_state != State::Opening)
            return;
        const auto sid = packet.data.is_object() ? packet.data.find("sid") : packet.data.end();
        // A missing or non-text sid leaves the id empty; the connection still counts as
        // established.
        m_id = packet.data.is_object() && sid != packet.data.end() && sid->is_string()
                   ? QString::fromStdString(sid->get<std::string>())
                   : QString();
        m_connectTimer.stop();
        const int attempts = m_backoff.attempts();
        // attempts > 0 covers a connect() made from a connectError slot, when onOpenFailed has
        // already cleared m_reconnecting. The count is read before the reset because reconnected()
        // reports it.
        const bool wasReconnecting = m_reconnecting || attempts > 0;
        m_reconnecting = false;
        m_backoff.reset();
        m_attemptsExhausted = false;
        setState(State::Connected);
        if (wasReconnecting)
            Q_EMIT reconnected(attempts);
        Q_EMIT connectedToServer();
        return;
    }
    case SocketIoPacket::Type::ConnectError: {
        // The server refused this namespace (for example the auth object): no automatic retry.
        const QString message = packet.data.is_object() && packet.data.contains("message") && packet.data["message"].is_string()
                                    ? QString::fromStdString(packet.data["message"].get<std::string>())
                                    : packet.data.is_string() ? QString::fromStdString(packet.data.get<std::string>())
                                                              : QStringLiteral("connect error");
        int status = 0;
        if (packet.data.is_object()) {
            // {"message":"no","data":{"status":401}} yields 401; a status given as text or missing
            // leaves 0.
            const auto data = packet.data.find("data");
            if (data != packet.data.end() && data->is_object()) {
                const auto code = data->find("status");
                if (code != data->end() && code->is_number_integer())
                    status = code->get<int>();
            }
        }
        closeTransport();
        m_reconnecting = false;
        m_backoff.reset();
        m_attemptsExhausted = false;
        setState(State::Closed);
        Q_EMIT connectRefused(status);
        Q_EMIT connectError(message);
        return;
    }
    case SocketIoPacket::Type::Disconnect: {
        if (m_state != State::Connected)
            return;
        // Closing first detaches the socket, so the server's own close cannot reach
        // onTransportLost and start a retry. Only a new connect() opens the connection again.
        closeTransport();
        m_id.clear();
        setState(State::Closed);
        Q_EMIT disconnected(QStringLiteral("io server disconnect"));
        return;
    }
    case SocketIoPacket::Type::Event: {
        if (m_state != State::Connected)
            return;
        // Cannot throw: decode() admits an event only as a non-empty array that starts with a
        // string.
        const QString name = QString::fromStdString(packet.data.at(0).get<std::string>());
        const auto handler = m_handlers.constFind(name);
        // The argument is handed on by reference: the payload is the server's, never copied.
        static const nlohmann::ordered_json none;
        // Only the first argument is handed on: ["x",1,2] calls the handler of x with 1. Events
        // without a handler are dropped.
        if (handler != m_handlers.constEnd())
            (*handler)(packet.data.size() > 1 ? packet.data.at(1) : none);
        return;
    }
    default:
        return; // acknowledgements and binary packets are not used
    }
}

void SocketIoClient::onTransportLost(const QString &reason)
{
    closeTransport();
    m_id.clear();
    // The connection had worked, so retries start again from the shortest delay.
    m_backoff.reset();
    setState(State::Closed);
    Q_EMIT disconnected(reason);
    if (m_options.reconnection && !m_skipReconnect)
        scheduleReconnect();
}

// Unlike onTransportLost, keeps the attempt count, so that the delays grow from one failure to the
// next.
void SocketIoClient::onOpenFailed(const QString &reason)
{
    closeTransport();
    setState(State::Closed);
    const bool wasReconnecting = m_reconnecting;
    // Has to be cleared before scheduleReconnect, which does nothing while an attempt is marked as
    // pending.
    m_reconnecting = false;
    Q_EMIT connectError(reason);
    if (wasReconnecting)
        Q_EMIT reconnectError(reason);
    if (m_options.reconnection && !m_skipReconnect)
        scheduleReconnect();
}

void SocketIoClient::scheduleReconnect()
{
    // The state is no longer Closed when a slot of the preceding signals called connect(); that
    // attempt replaces the retry.
    if (m_reconnecting || m_state != State::Closed)
        return;
    m_reconnecting = true;
    if (m_backoff.attempts() >= m_options.reconnectionAttempts) {
        // Told once; giving up for good would leave a machine back from sleep without its
        // account watch until the next home screen. Tries go on at the longest delay.
        if (!m_attemptsExhausted) {
            m_attemptsExhausted = true;
            Q_EMIT reconnectFailed();
        }
        // duration() is not called here, so the attempt count stays at the limit.
        m_reconnectTimer.start(m_options.reconnectionDelayMax);
        return;
    }
    // With the default options and leaving out jitter: 3000, 6000, then 10000 ms, as 12000 is
    // capped.
    m_reconnectTimer.start(m_backoff.duration());
}

void SocketIoClient::resetPingTimer()
{
    // Restarts a running timer. With the default values, 45000 ms without a ping end the
    // connection.
    m_pingTimer.start(m_pingInterval + m_pingTimeout);
}

void SocketIoClient::setState(State state)
{
    if (m_state == state)
        return;
    // The signal follows the assignment, so slots read the new state; a change between Closed and
    // Opening emits nothing.
    const bool wasConnected = connected();
    m_state = state;
    if (wasConnected != connected())
        Q_EMIT connectedChanged();
}

} // namespace mosswick
