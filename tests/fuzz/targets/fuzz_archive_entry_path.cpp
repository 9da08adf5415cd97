// Archive entry names resolved against the output folder, in both path styles: a name that is
// accepted never climbs out, starts at a root or keeps a "." or ".." piece.
#include "core/install/archive_entry_path.h"
#include "fuzz_input.h"

#include <QStringList>

using namespace mosswick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString name = fuzz::textOf(data, size);
    (void)isDirectoryEntryName(name);
    for (const PathStyle style : {PathStyle::Posix, PathStyle::Windows}) {
        const auto resolved = resolveEntryPath(name, style);
        if (!resolved)
            continue;
        if (resolved->startsWith(QLatin1Char('/')) || resolved->contains(QLatin1Char('\\')))
            __builtin_trap();
        for (const QString &piece : resolved->split(QLatin1Char('/'))) {
            if (piece == QLatin1String("..") || piece == QLatin1String("."))
                __builtin_trap();
        }
    }
    return 0;
}
