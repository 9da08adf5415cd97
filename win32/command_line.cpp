#include "command_line.h"

#include "text_conversion.h"
#include "window_link_hand_off.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>

namespace mosswick::win32 {

std::vector<std::string> entryArguments(const wchar_t *commandLine)
{
    std::vector<std::string> arguments;
    if (commandLine == nullptr)
        return arguments;
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(commandLine, &count);
    if (argv == nullptr)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(utf16ToUtf8(argv[i]).value_or(std::string()));
    LocalFree(argv);
    return arguments;
}

std::vector<std::string> processEntryArguments()
{
    return entryArguments(GetCommandLineW());
}

bool isInstallerHelperStart(const std::vector<std::string> &arguments)
{
    // A link makes it an application start, whatever else arrived beside it.
    return std::find(arguments.begin(), arguments.end(), std::string("--install-helper")) != arguments.end() &&
           linkFromArguments(arguments).empty();
}

} // namespace mosswick::win32
