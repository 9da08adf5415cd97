/*
 * Accepts WebSocket clients on the loopback address and plays the server's half of the handshake:
 * an open packet "0{...}" on connection, then an answer to the client's "40" frame. The public
 * settings are read as each event happens, so a test can change them between connections. One ping
 * timer serves all clients.
 */
#include "fake_socket_io_server.h"

#include <algorithm>

namespace mosswick::test {

FakeSocketIoServer::FakeSocketIoServer(quint16 port, QObject *parent)
    : QObject(parent)
    , m_server(QStringLiteral("fake"), QWebSocketServer::NonSecureMode)
{
    m_server.listen(QHostAddress::LocalHost, port);
    connect(&m_server, &QWebSocketServer::newConnection, this, &FakeSocketIoServer::onConnection);
    connect(&m_pingTimer, &QTimer::timeout, this, [this] {
        if (sendPings)
            sendToAll(QStringLiteral("2"));
    });
}

void FakeSocketIoServer::onConnection()
{
    while (QWebSocket *client = m_server.nextPendingConnection()) {
        ++connections;
        client->setParent(this);
        m_clients << client;
        // Deleting the socket clears its QPointer in m_clients, which is why the loops over that
        // list test for null.
        connect(client, &QWebSocket::disconnected, client, &QObject::deleteLater);
        if (behaviour == Behaviour::CloseAtOnce) {
            client->close();
            continue;
        }
        connect(client, &QWebSocket::textMessageReceived, this, [this, client](const QString &text) {
            received << text;
            // Other frames, such as the pong "3", are only recorded.
            if (!text.startsWith(QLatin1String("40")))
                return;
            // With refuseNext at 2, two requests are refused and the third is accepted. The clamp
            // keeps the counter at 0 when RejectAuth refuses without it.
            if (behaviour == Behaviour::RejectAuth || refuseNext > 0) {
                refuseNext = std::max(0, refuseNext - 1);
                client->sendTextMessage(QStringLiteral(R"(44{"message":"Unauthorized: invalid access token","data":{"status":401}})"));
            }
            else
                client->sendTextMessage(QStringLiteral(R"(40{"sid":"sock-%1"})").arg(connections));
        });
        // The client stays connected and its frames are still recorded, but it gets no open
        // packet.
        if (behaviour == Behaviour::NoHandshake)
            continue;
        client->sendTextMessage(QStringLiteral(R"(0{"sid":"eio","upgrades":[],"pingInterval":%1,"pingTimeout":%2,"maxPayload":1000000})")
                                    .arg(pingInterval)
                                    .arg(pingTimeout));
        m_pingTimer.start(pingInterval);
    }
}

void FakeSocketIoServer::sendToAll(const QString &text)
{
    for (const auto &client : std::as_const(m_clients)) {
        if (client)
            client->sendTextMessage(text);
    }
}

void FakeSocketIoServer::closeAll()
{
    for (const auto &client : std::as_const(m_clients)) {
        if (client)
            client->close();
    }
    m_clients.clear();
}

} // namespace mosswick::test
