// The JWT payload decoder and the token record built from it (the access token is the server's).
#include "core/errors.h"
#include "core/utils/jwt.h"
#include "core/auth/token_record.h"
#include "fuzz_input.h"

using namespace mosswick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString token = fuzz::textOf(data, size);
    try {
        const auto payload = Jwt::decodePayload(token);
        Jwt::isExpired(token, QDateTime::fromSecsSinceEpoch(1700000000));
        const auto record = TokenRecord::build(token, token, payload, QStringLiteral("2026-01-01T00:00:00.000"));
        TokenRecord::userOf(record);
        (void)record.dump();
    } catch (const Error &) {
    }
    return 0;
}
