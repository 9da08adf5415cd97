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

} // namespace mosswick
