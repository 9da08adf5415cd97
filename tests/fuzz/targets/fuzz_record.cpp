// The installed-items record as read from its user-writable file, changed and written again.
#include "core/errors.h"
#include "core/record/installed_record.h"
#include "fuzz_input.h"

using namespace mosswick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // FormatError is the accepted answer to input that is no record. Any other exception leaves
    // the function and the fuzzer reports a crash.
    try {
        auto record = InstalledRecord::decode(fuzz::bytesOf(data, size), QStringLiteral("installed_plugins.json"));
        (void)InstalledRecord::filesOf(record, QStringLiteral("pack"), 2);
        (void)InstalledRecord::versionOf(record, QStringLiteral("pack"), 2);
        InstalledRecord::setItem(record, QStringLiteral("plugin"), 1, {QStringLiteral("/a/b")}, QStringLiteral("1.0"));
        // Pack 2 comes from the input alone, so removal is tried both with and without such an
        // entry.
        InstalledRecord::removeItem(record, QStringLiteral("pack"), 2);
        (void)InstalledRecord::encode(record);
    } catch (const FormatError &) {
    }
    return 0;
}
