/*
 * Runs a console program without a window and collects its output, error output and exit code.
 * runProgram finds the executable, quotes the command line, starts the child on two pipes and
 * polls them until it exits. Handle closes what it holds on every return path. readWmicValue sits
 * on top: it runs wmic and cuts one value out of the text it prints.
 */
#include "program_runner.h"

#include "powershell_command.h"
#include "text_conversion.h"

#include <windows.h>


namespace mosswick::win32 {

namespace {
// Owns one handle and closes it once. Both null and INVALID_HANDLE_VALUE count as empty, because
// CreateFileW reports failure with the latter. It cannot be copied, since two owners would close
// the same handle twice.
class Handle
{
public:
    Handle() = default;
    explicit Handle(HANDLE handle) : value(handle) {}
    ~Handle() { reset(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    void reset()
    {
        if (value != nullptr && value != INVALID_HANDLE_VALUE)
            CloseHandle(value);
        value = nullptr;
    }
    HANDLE value = nullptr;
};

std::string lastErrorText(const char *what)
{
    return std::string(what) + " failed with Windows error " + std::to_string(GetLastError());
}

bool isFile(const std::wstring &path)
{
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Takes what the pipe holds now without waiting. True once the pipe has ended.
bool drainPipe(HANDLE pipe, std::string &into)
{
    DWORD available = 0;
    // Fails once every write end is closed and the pipe is empty, which is the normal end of
    // output.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
        return true;
    char buffer[4096];
    while (available > 0) {
        DWORD read = 0;
        // Asks for no more than was reported, so that the read does not wait: with 5000 bytes
        // there it takes 4096, then 904.
        const DWORD wanted = available < sizeof(buffer) ? available : static_cast<DWORD>(sizeof(buffer));
        if (!ReadFile(pipe, buffer, wanted, &read, nullptr) || read == 0)
            return true;
        into.append(buffer, read);
        available -= read;
    }
    return false;
}

// A pipe whose write end the child inherits and whose read end stays with us.
bool childOutputPipe(Handle &readEnd, Handle &writeEnd)
{
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &attributes, 0))
        return false;
    readEnd.value = read;
    writeEnd.value = write;
    // Both ends were created inheritable, so the read end is taken back out before a child can
    // inherit it.
    return SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0) != 0;
}
} // namespace

// Looks a bare name up in PATH alone, not in the current folder. A name with a separator or colon
// is returned as given if it is a file. An empty result means that nothing was found.
std::string resolveProgram(const std::string &program)
{
    const auto wide = utf8ToUtf16(program);
    if (!wide || wide->empty())
        return {};
    if (wide->find_first_of(L"\\/:") != std::wstring::npos)
        return isFile(*wide) ? program : std::string();

    // "wmic" becomes "wmic.exe"; a name that already has a dot is kept.
    const std::wstring name = wide->find(L'.') == std::wstring::npos ? *wide + L".exe" : *wide;
    // size counts the terminator and the second call's answer does not, so resize cuts it off.
    // Without a PATH both are 0 and the search finds nothing.
    const DWORD size = GetEnvironmentVariableW(L"PATH", nullptr, 0);
    std::wstring path(size, L'\0');
    path.resize(GetEnvironmentVariableW(L"PATH", path.data(), size));
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find(L';', start);
        if (end == std::wstring::npos)
            end = path.size();
        std::wstring folder = path.substr(start, end - start);
        // After the last entry this is path.size() + 1, which ends the loop.
        start = end + 1;
        if (folder.empty())
            continue;
        if (folder.back() != L'\\' && folder.back() != L'/')
            folder += L'\\';
        // Relative PATH entries would depend on the current folder: skipped like the folder itself.
        const bool absolute = folder.size() > 2 && (folder[1] == L':' || (folder[0] == L'\\' && folder[1] == L'\\'));
        if (absolute && isFile(folder + name))
            return utf16ToUtf8(folder + name).value_or(std::string());
    }
    return {};
}

ProgramResult runProgram(const std::string &program, const std::vector<std::string> &arguments)
{
    ProgramResult result;
    const std::string executable = resolveProgram(program);
    if (executable.empty()) {
        result.error = "The program " + program + " was not found";
        return result;
    }
    std::string commandLine = windowsCommandLineQuoted(executable);
    for (const std::string &argument : arguments)
        commandLine += " " + windowsCommandLineQuoted(argument);
    auto wideCommandLine = utf8ToUtf16(commandLine);
    const auto wideExecutable = utf8ToUtf16(executable);
    if (!wideCommandLine || !wideExecutable) {
        result.error = "The command line is not valid UTF-8";
        return result;
    }

    Handle outRead, outWrite, errRead, errWrite;
    if (!childOutputPipe(outRead, outWrite) || !childOutputPipe(errRead, errWrite)) {
        result.error = lastErrorText("CreatePipe");
        return result;
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // An empty standard input: wmic otherwise waits for input that never comes.
    Handle input(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             0, nullptr));

    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.value;
    startup.hStdOutput = outWrite.value;
    startup.hStdError = errWrite.value;
    PROCESS_INFORMATION process{};
    wideCommandLine->push_back(L'\0');
    // The executable is named explicitly, so Windows does not search for it. TRUE lets the child
    // inherit the write ends and NUL.
    if (!CreateProcessW(wideExecutable->c_str(), wideCommandLine->data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process)) {
        result.error = lastErrorText("CreateProcess");
        return result;
    }
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);
    result.started = true;
    // Our copies of the write ends must go, or the reads below never see the end of the output.
    outWrite.reset();
    errWrite.reset();
    input.reset();

    // Both pipes are drained while the program runs, so that it never blocks on a full pipe. The
    // end is the program's exit, not the pipes' end: a process it started may hold them open.
    for (;;) {
        // Waits at most 15 ms, so that the pipes of a running program are emptied in each round.
        const DWORD waited = WaitForSingleObject(processHandle.value, 15);
        const bool outputEnded = drainPipe(outRead.value, result.standardOutput);
        const bool errorEnded = drainPipe(errRead.value, result.standardError);
        if (waited == WAIT_OBJECT_0) {
            drainPipe(outRead.value, result.standardOutput);
            drainPipe(errRead.value, result.standardError);
            break;
        }
        // With both outputs ended there is nothing left to drain, so waiting without a limit
        // cannot leave the program stuck on a full pipe.
        if (outputEnded && errorEnded) {
            WaitForSingleObject(processHandle.value, INFINITE);
            break;
        }
        // The wait itself failed: started stays true and error holds the reason.
        if (waited != WAIT_TIMEOUT) {
            result.error = lastErrorText("WaitForSingleObject");
            break;
        }
    }
    DWORD exitCode = 0;
    GetExitCodeProcess(processHandle.value, &exitCode);
    result.exitCode = exitCode;
    return result;
}

// Takes the second line, below the heading, and trims it: "Model\r\r\nX100  \r\r\n" gives "X100".
// Output without a line break gives "Unknown", a blank second line an empty string.
std::string wmicValueFromOutput(const std::string &output)
{
    const std::size_t firstBreak = output.find('\n');
    if (firstBreak == std::string::npos)
        return "Unknown";
    const std::size_t lineStart = firstBreak + 1;
    std::size_t lineEnd = output.find('\n', lineStart);
    if (lineEnd == std::string::npos)
        lineEnd = output.size();
    const std::string line = output.substr(lineStart, lineEnd - lineStart);
    const char *space = " \t\r\v\f";
    const std::size_t first = line.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return line.substr(first, line.find_last_not_of(space) - first + 1);
}

WmicAnswer readWmicValue(const std::vector<std::string> &arguments)
{
    const ProgramResult result = runProgram("wmic", arguments);
    // The error text is passed on only when wmic did not start.
    if (!result.started)
        return {"Unknown", result.error};
    return {wmicValueFromOutput(programOutputToUtf8(result.standardOutput)), {}};
}

} // namespace mosswick::win32
