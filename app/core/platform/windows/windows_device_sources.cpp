/*
 * Reads the computer's identity and its hardware values on Windows. Both coroutines hand the
 * blocking call to runOnWorker(), await it, turn the UTF-8 result into Qt types and raise an Error
 * when there is none.
 */
#include "windows_device_sources.h"

#include "core/errors.h"
#include "core/utils/worker_call.h"
#include "win32/device_registry.h"
#include "win32/program_runner.h"
#include "win32/text_conversion.h"

#include <string>
#include <vector>

namespace mosswick {

QCoro::Task<DeviceSources::OsDetails> WindowsDeviceSources::readOsDetails()
{
    // An empty result covers the three values together, so the caller gets a full set or an Error.
    const auto identity = co_await runOnWorker([] { return win32::readOsIdentity(); });
    if (!identity)
        throw Error(QStringLiteral("Cannot read the operating system details from the registry"));
    co_return OsDetails{QString::fromStdString(identity->computerName), QString::fromStdString(identity->productId),
                        QString::fromStdString(identity->machineId)};
}

QCoro::Task<QByteArray> WindowsDeviceSources::queryHardware(QStringList wmicArguments)
{
    std::vector<std::string> arguments;
    for (const QString &argument : wmicArguments)
        arguments.push_back(argument.toStdString());
    // The lambda holds its own copy of the arguments, so the worker does not depend on this
    // coroutine's frame.
    const win32::ProgramResult result =
        co_await runOnWorker([arguments] { return win32::runProgram("wmic", arguments); });
    // Only a failed start raises; other outcomes return whatever output there was, possibly none.
    if (!result.started)
        throw Error(QStringLiteral("wmic: ") + QString::fromStdString(result.error));
    // wmic writes UTF-16 when its output is a pipe; the reader takes the system code page.
    co_return QString::fromStdString(win32::programOutputToUtf8(result.standardOutput)).toLocal8Bit();
}

} // namespace mosswick
