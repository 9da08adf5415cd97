#pragma once

#include "socket_io_backoff.h"
#include "socket_io_options.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QWebSocket;

namespace mosswick {

struct SocketIoPacket;

// A Socket.IO client (protocol 5 over Engine.IO 4, WebSocket transport only) for the default
// namespace. Honours the server's heartbeat, reconnects after transport losses with back-off,
// and leaves the connection alone after a disconnect by either side's application.
class SocketIoClient : public QObject
{
    Q_OBJECT
public:
    using EventHandler = std::function<void(const nlohmann::ordered_json &data)>;

    explicit SocketIoClient(SocketIoOptions options, QObject *parent = nullptr);
    ~SocketIoClient() override;

    // The object sent in the namespace connect packet; none sends no object.
    void setAuth(std::optional<nlohmann::ordered_json> auth);
    std::optional<nlohmann::ordered_json> auth() const { return m_auth; }

    void connect();
    void disconnect();

    bool connected() const { return m_state == State::Connected; }
    // Still establishing a connection: the transport or one of the handshakes is under way.
    bool opening() const { return m_state == State::Opening; }
    QString id() const { return m_id; }
    const SocketIoOptions &options() const { return m_options; }

    // Handler of a named server event; `data` is its first argument (null when there is none).
    void on(const QString &event, EventHandler handler);

    // The address the transport opens, with the Engine.IO query.
    static QUrl transportUrl(const SocketIoOptions &options);

Q_SIGNALS:
    void connectedChanged();
    void connectedToServer();
    void connectError(const QString &error);
    // The server refused the namespace connection (before connectError): the status its error
    // data names (401 for an access token it does not accept), 0 when it names none.
    void connectRefused(int status);
    void disconnected(const QString &reason);
    void error(const QString &error);
    void reconnectAttempt(int attempt);
    void reconnected(int attempts);
    void reconnectError(const QString &error);
    void reconnectFailed();

private:
    enum class State { Closed, Opening, Connected };

    void openTransport();
    void closeTransport();
    void onTextMessage(const QString &message);
    void onEngineOpen(const QString &payload);
    void onSocketPacket(const SocketIoPacket &packet);
    void onTransportLost(const QString &reason);
    void onOpenFailed(const QString &reason);
    void scheduleReconnect();
    void resetPingTimer();
    void setState(State state);
    void send(const QString &text);

    SocketIoOptions m_options;
    SocketIoBackoff m_backoff;
    std::optional<nlohmann::ordered_json> m_auth;
    QHash<QString, EventHandler> m_handlers;
    QPointer<QWebSocket> m_socket;
    State m_state = State::Closed;
    QString m_id;
    bool m_skipReconnect = false;
    bool m_reconnecting = false;
    bool m_attemptsExhausted = false;
    int m_pingInterval = 25000;
    int m_pingTimeout = 20000;
    QTimer m_connectTimer;
    QTimer m_pingTimer;
    QTimer m_reconnectTimer;
};

} // namespace mosswick
