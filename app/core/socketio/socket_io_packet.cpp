/*
 * Translates between Socket.IO packet text and SocketIoPacket, and reads the Engine.IO handshake.
 * decode() consumes the text from left to right (type, attachment count, namespace, id, JSON) and
 * then checks that the JSON has the shape its type needs, so that callers can index into it
 * without checking again. encode() writes type, namespace, id and data in that same order.
 */
#include "socket_io_packet.h"

#include "core/errors.h"
#include "core/utils/untrusted_json.h"

#include <algorithm>

namespace mosswick {

// Example: 2/a,13["x"] gives type Event, namespace /a, id 13 and data ["x"].
SocketIoPacket SocketIoPacket::decode(const QString &text)
{
    if (text.isEmpty() || text.at(0) < QLatin1Char('0') || text.at(0) > QLatin1Char('6'))
        throw FormatError(QStringLiteral("unknown packet type"));
    SocketIoPacket packet;
    packet.type = static_cast<Type>(text.at(0).unicode() - '0');
    qsizetype i = 1;
    if (packet.type == Type::BinaryEvent || packet.type == Type::BinaryAck) {
        // The attachment count before the dash is skipped, neither checked nor stored.
        const qsizetype dash = text.indexOf(QLatin1Char('-'), i);
        if (dash < 0)
            throw FormatError(QStringLiteral("illegal attachments"));
        i = dash + 1;
    }
    if (i < text.size() && text.at(i) == QLatin1Char('/')) {
        const qsizetype comma = text.indexOf(QLatin1Char(','), i);
        // Without a comma the whole rest is the namespace, and the packet has neither id nor data.
        packet.nsp = comma < 0 ? text.mid(i) : text.mid(i, comma - i);
        i = comma < 0 ? text.size() : comma + 1;
    }
    qsizetype digitsEnd = i;
    // Eighteen digits always fit a qint64, so toLongLong cannot overflow; further digits are left
    // to the JSON parser.
    while (digitsEnd < text.size() && text.at(digitsEnd).isDigit() && digitsEnd - i < 18)
        ++digitsEnd;
    if (digitsEnd > i) {
        packet.id = text.mid(i, digitsEnd - i).toLongLong();
        i = digitsEnd;
    }
    if (i < text.size()) {
        packet.data = parseUntrustedJson(QStringView(text).mid(i).toUtf8());
        if (packet.data.is_discarded())
            throw FormatError(QStringLiteral("invalid payload"));
    }
    // Data stays null when no text was left, which passes only for Connect and Disconnect.
    const bool payloadFits = [&] {
        switch (packet.type) {
        case Type::Connect:
            return packet.data.is_null() || packet.data.is_object();
        case Type::Disconnect:
            return packet.data.is_null();
        case Type::ConnectError:
            return packet.data.is_object() || packet.data.is_string();
        case Type::Event:
        case Type::BinaryEvent:
            return packet.data.is_array() && !packet.data.empty() && packet.data.at(0).is_string();
        case Type::Ack:
        case Type::BinaryAck:
            return packet.data.is_array();
        }
        return false;
    }();
    if (!payloadFits)
        throw FormatError(QStringLiteral("invalid payload"));
    return packet;
}

namespace {
int pingMilliseconds(const nlohmann::ordered_json &handshake, const char *key, int fallback)
{
    const auto it = handshake.find(key);
    if (it == handshake.end() || !it->is_number_integer())
        return fallback;
    // Unsigned values are clamped as such: one above the qint64 range would turn negative if read
    // as signed and end at the minimum instead of the maximum.
    if (it->is_number_unsigned())
        return int(std::clamp<quint64>(it->get<quint64>(), EngineIoHandshake::minPingMilliseconds,
                                       EngineIoHandshake::maxPingMilliseconds));
    return int(std::clamp<qint64>(it->get<qint64>(), EngineIoHandshake::minPingMilliseconds,
                                  EngineIoHandshake::maxPingMilliseconds));
}
} // namespace

EngineIoHandshake EngineIoHandshake::decode(const QString &payload)
{
    const auto document = parseUntrustedJson(payload);
    const auto sid = document.is_object() ? document.find("sid") : document.end();
    // The sid has to be present, but one that is not text is accepted and leaves the field empty.
    if (!document.is_object() || sid == document.end())
        throw FormatError(QStringLiteral("invalid handshake"));
    EngineIoHandshake handshake;
    if (sid->is_string())
        handshake.sid = QString::fromStdString(sid->get<std::string>());
    handshake.pingInterval = pingMilliseconds(document, "pingInterval", handshake.pingInterval);
    handshake.pingTimeout = pingMilliseconds(document, "pingTimeout", handshake.pingTimeout);
    return handshake;
}

QString SocketIoPacket::encode() const
{
    QString text = QString::number(static_cast<int>(type));
    // The comma ends the namespace for decode(); the default one is left out, so a bare connect
    // packet is just 0.
    if (nsp != QLatin1String("/"))
        text += nsp + QLatin1Char(',');
    if (id)
        text += QString::number(*id);
    if (!data.is_null())
        text += QString::fromStdString(data.dump());
    return text;
}

} // namespace mosswick
