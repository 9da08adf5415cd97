#pragma once

#include <QString>
#include <QUrl>

namespace mosswick {

// Connection settings of a SocketIoClient; names follow the Socket.IO client's options.
struct SocketIoOptions
{
    QUrl url;                              // ws:// or wss:// (http:// and https:// are mapped)
    QString path = QStringLiteral("/socket.io/");
    bool autoConnect = false;
    bool reconnection = true;
    int reconnectionAttempts = 10;         // then reconnectFailed, and tries go on at the longest delay
    int reconnectionDelay = 3000;          // ms
    int reconnectionDelayMax = 10000;      // ms
    double randomizationFactor = 0.5;
    int timeout = 20000;                   // ms to establish a connection
    bool forceNew = true;                  // always true here: every client has its own connection
    bool rejectUnauthorized = true;        // verify the server's certificate
};

} // namespace mosswick
