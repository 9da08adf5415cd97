#include "helper_start.h"

#include "core/utils/console.h"

#include <exception>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace mosswick {

int runInstallerHelper(QStringList arguments, const std::function<QCoro::Task<>(QStringList)> &entry)
{
    try {
        // A failure inside the coroutine stays in the task; only the missing exit matters here.
        auto task = entry(std::move(arguments));
    } catch (const std::exception &error) {
        consoleErrorLine(QStringLiteral("Installer helper failed: ") + QString::fromUtf8(error.what()));
    } catch (...) {
        consoleErrorLine(QStringLiteral("Installer helper failed"));
    }
    consoleErrorLine(QStringLiteral("Installer helper ended without an outcome"));
    return helperWithoutOutcomeExitCode;
}

void keepHelperHeapSmall()
{
#ifdef __GLIBC__
    // A fixed threshold: glibc otherwise raises it after the first large block is freed, and the
    // blocks after it stay in the heap once freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace mosswick
