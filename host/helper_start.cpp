#include "helper_start.h"

#include "core/utils/console.h"

#include <exception>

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

} // namespace mosswick
