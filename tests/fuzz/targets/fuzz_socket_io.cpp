// Engine.IO and Socket.IO frames as the server sends them: the open packet's handshake and the
// Socket.IO packets, encoded again when they decode.
#include "core/errors.h"
#include "core/socketio/socket_io_packet.h"
#include "fuzz_input.h"

using namespace mosswick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString frame = fuzz::textOf(data, size);
    const QString payload = frame.mid(1);
    try {
        if (frame.startsWith(QLatin1Char('0'))) {
            const auto handshake = EngineIoHandshake::decode(payload);
            if (handshake.pingInterval < EngineIoHandshake::minPingMilliseconds
                || handshake.pingTimeout > EngineIoHandshake::maxPingMilliseconds)
                __builtin_trap();
        } else {
            const auto packet = SocketIoPacket::decode(frame.startsWith(QLatin1Char('4')) ? payload : frame);
            (void)packet.encode();
        }
    } catch (const FormatError &) {
    }
    return 0;
}
