#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace mosswick::test {

// A scriptable Engine.IO 4 / Socket.IO 5 server for the client's odd cases.
class FakeSocketIoServer : public QObject
{
    Q_OBJECT
public:
    enum class Behaviour { Normal, CloseAtOnce, NoHandshake, RejectAuth };

    explicit FakeSocketIoServer(quint16 port = 0, QObject *parent = nullptr);

    quint16 port() const { return m_server.serverPort(); }
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

    Behaviour behaviour = Behaviour::Normal;
    int pingInterval = 300;
    int pingTimeout = 200;
    bool sendPings = true;
    int refuseNext = 0; // namespace connections still to refuse as unauthorised (401)

    void sendToAll(const QString &text);
    void closeAll();
    void stop() { closeAll(); m_server.close(); }

    int connections = 0;
    QStringList received; // every text frame from clients, in order

private:
    void onConnection();

    QWebSocketServer m_server;
    QList<QPointer<QWebSocket>> m_clients;
    QTimer m_pingTimer;
};

} // namespace mosswick::test
