#include "command_line.h"

#include "command_line_split.h"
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
    // Our own splitter, not CommandLineToArgvW: the same rules (the tests compare both), in code
    // that the fuzzers can reach.
    for (const std::wstring &argument : splitCommandLine(commandLine))
        arguments.push_back(utf16ToUtf8(argument).value_or(std::string()));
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
