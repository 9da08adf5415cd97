// The catalogue reply's conversion into records, from the body as the server sends it.
#include "core/errors.h"
#include "core/net/http_reply.h"
#include "core/auth/data_service.h"
#include "fuzz_input.h"

using namespace mosswick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    HttpReply reply;
    reply.status = 200;
    reply.body = fuzz::bytesOf(data, size);
    reply.contentType = QStringLiteral("application/json");
    try {
        if (const auto catalogue = DataService::parseReply(reply)) {
            for (const Plugin &plugin : catalogue->plugins)
                (void)plugin.title.size();
        }
    } catch (const Error &) {
    }
    return 0;
}
