#include "console_attachment.h"

#include <windows.h>

#include <cstdio>

namespace mosswick::win32 {

namespace {
void redirectStandardStreams()
{
    FILE *unused = nullptr;
    if (_wfreopen_s(&unused, L"CONOUT$", L"w", stdout) == 0)
        setvbuf(stdout, nullptr, _IONBF, 0);
    if (_wfreopen_s(&unused, L"CONOUT$", L"w", stderr) == 0)
        setvbuf(stderr, nullptr, _IONBF, 0);
}
} // namespace

ConsoleAttachment attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        // A GUI program's streams point nowhere until they are opened on the console; streams
        // that a caller redirected to a file or pipe are left alone.
        if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) == FILE_TYPE_UNKNOWN)
            redirectStandardStreams();
        return ConsoleAttachment::Parent;
    }
    if (IsDebuggerPresent() && AllocConsole()) {
        redirectStandardStreams();
        return ConsoleAttachment::Created;
    }
    return ConsoleAttachment::None;
}

} // namespace mosswick::win32
