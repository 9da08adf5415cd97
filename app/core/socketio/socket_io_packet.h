#pragma once

#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

namespace mosswick {

// One Socket.IO packet (protocol 5) of the default namespace, as carried in an Engine.IO message.
struct SocketIoPacket
{
    enum class Type { Connect = 0, Disconnect = 1, Event = 2, Ack = 3, ConnectError = 4, BinaryEvent = 5, BinaryAck = 6 };

    Type type = Type::Event;
    QString nsp = QStringLiteral("/");
    std::optional<qint64> id;
    nlohmann::ordered_json data; // null when the packet carries none

    // Raises FormatError for text that is not a packet.
    static SocketIoPacket decode(const QString &text);
    QString encode() const;
};

// The Engine.IO open packet's payload: the session id and the server's heartbeat.
struct EngineIoHandshake
{
    // The heartbeat the client accepts: a period too short would flood both sides, one too long
    // would never notice a dead connection, and their sum must fit a timer.
    static constexpr qint64 minPingMilliseconds = 100;
    static constexpr qint64 maxPingMilliseconds = 5 * 60 * 1000;

    QString sid;
    int pingInterval = 25000;
    int pingTimeout = 20000;

    // Raises FormatError for a payload that is not a handshake. Heartbeat values outside the
    // accepted range are clamped into it; missing or non-integer ones keep the defaults.
    static EngineIoHandshake decode(const QString &payload);
};

} // namespace mosswick
