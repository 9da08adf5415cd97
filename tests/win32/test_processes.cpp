// Programs started without a shell, their output and exit code, and the single-instance mutex
// seen from a second process. The program starts copies of itself in a child role.

#include "check.h"

#include "command_line.h"
#include "program_runner.h"
#include "single_instance_mutex.h"
#include "text_conversion.h"
#include "url_scheme_registration.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>

using namespace mosswick::win32;

namespace {
const wchar_t *testMutexName = L"Local\\MosswickTests.SingleInstance";

// Child roles: "--echo" prints each argument on a line (UTF-8) and a marker on standard error;
// "--exit N" ends with N; "--probe-mutex" ends with 1 when the mutex already existed, else 0.
int runChildRole(const std::vector<std::string> &arguments)
{
    if (arguments.front() == "--echo") {
        for (std::size_t i = 1; i < arguments.size(); ++i)
            std::printf("%s\n", arguments[i].c_str());
        std::fprintf(stderr, "to standard error\n");
        return 0;
    }
    if (arguments.front() == "--exit" && arguments.size() == 2)
        return std::stoi(arguments[1]);
    if (arguments.front() == "--sleep" && arguments.size() == 2) {
        Sleep(static_cast<DWORD>(std::stoul(arguments[1])));
        return 0;
    }
    if (arguments.front() == "--linger") {
        // Leaves a process behind that holds this one's output pipes, then ends.
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        std::wstring commandLine = L"\"" + utf8ToUtf16(runningExecutablePath()).value() + L"\" --sleep 20000";
        PROCESS_INFORMATION process{};
        if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
            return 2;
        std::printf("%lu\n", process.dwProcessId);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return 7;
    }
    if (arguments.front() == "--probe-mutex") {
        SingleInstanceMutex mutex(testMutexName);
        return mutex.failed() ? 2 : (mutex.alreadyExisted() ? 1 : 0);
    }
    return 100;
}

std::vector<std::string> lines(const std::string &output)
{
    std::vector<std::string> split;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        if (end == std::string::npos)
            end = output.size();
        std::string line = output.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        split.push_back(line);
        start = end + 1;
    }
    return split;
}
} // namespace

TEST_CASE(argumentsReachTheProgramUnchanged)
{
    const std::vector<std::string> arguments = {
        "plain", "", "with blank", "C:\\Program Files (x86)\\x\\", "say \"hi\"", "run\\\\\"q", "a,b;c&d|e",
        "%PATH%", "$x `y` 'z'", "\xC3\xBC\xE6\x97\xA5"};
    std::vector<std::string> childArguments = {"--echo"};
    childArguments.insert(childArguments.end(), arguments.begin(), arguments.end());
    const ProgramResult result = runProgram(runningExecutablePath(), childArguments);
    CHECK(result.started);
    CHECK_EQUAL(result.exitCode, 0ul, "exit code");
    const std::vector<std::string> printed = lines(result.standardOutput);
    CHECK_EQUAL(printed.size(), arguments.size(), "argument count");
    for (std::size_t i = 0; i < printed.size() && i < arguments.size(); ++i)
        CHECK_EQUAL(printed[i], arguments[i], "argument " + std::to_string(i));
    CHECK_EQUAL(lines(result.standardError).size(), std::size_t(1), "standard error");
}

TEST_CASE(exitCodeComesBack)
{
    for (const int code : {0, 1, 3, 255}) {
        const ProgramResult result = runProgram(runningExecutablePath(), {"--exit", std::to_string(code)});
        CHECK(result.started);
        CHECK_EQUAL(result.exitCode, static_cast<unsigned long>(code), "exit code");
    }
}

TEST_CASE(programEndsWhenItsOwnProcessEnds)
{
    // A process the program left behind still holds the output pipes: the run must not wait for it.
    const ProgramResult result = runProgram(runningExecutablePath(), {"--linger"});
    CHECK(result.started);
    CHECK_EQUAL(result.exitCode, 7ul, "exit code");
    const unsigned long lingering = std::strtoul(result.standardOutput.c_str(), nullptr, 10);
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, lingering);
    CHECK(process != nullptr);
    if (process != nullptr) {
        CHECK_EQUAL(WaitForSingleObject(process, 0), DWORD(WAIT_TIMEOUT), "left-behind process still runs");
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
}

TEST_CASE(missingProgramIsReportedNotStarted)
{
    const ProgramResult missing = runProgram("mosswick-no-such-program", {});
    CHECK(!missing.started);
    CHECK(!missing.error.empty());
    CHECK(!runProgram("C:\\no\\such\\program.exe", {}).started);
    // Found through PATH without an extension: every Windows has cmd in its system folder.
    CHECK(!resolveProgram("cmd").empty());
}

TEST_CASE(programIsNotTakenFromTheCurrentFolder)
{
    // A program planted in the current folder must not win over the search path.
    wchar_t folder[MAX_PATH];
    GetTempPathW(MAX_PATH, folder);
    const std::wstring planted = std::wstring(folder) + L"mosswick-planted-tool.exe";
    CopyFileW(utf8ToUtf16(runningExecutablePath()).value().c_str(), planted.c_str(), FALSE);
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    SetCurrentDirectoryW(folder);
    CHECK_EQUAL(resolveProgram("mosswick-planted-tool"), std::string(), "resolved from the current folder");
    SetCurrentDirectoryW(previous);
    DeleteFileW(planted.c_str());
}

TEST_CASE(secondProcessSeesTheMutexTaken)
{
    {
        SingleInstanceMutex first(testMutexName);
        CHECK(!first.failed());
        CHECK(!first.alreadyExisted());
        CHECK_EQUAL(runProgram(runningExecutablePath(), {"--probe-mutex"}).exitCode, 1ul, "while held");
    }
    // Released with the last handle: the next start is a first instance again.
    CHECK_EQUAL(runProgram(runningExecutablePath(), {"--probe-mutex"}).exitCode, 0ul, "after release");
}

TEST_CASE(wmicValueLineIsTheSecondLine)
{
    struct Row
    {
        const char *output;
        const char *expected;
    };
    const Row rows[] = {
        {"ProcessorId       \r\r\nBFEBFBFF000906EA  \r\r\n\r\r\n", "BFEBFBFF000906EA"},
        {"SerialNumber\r\nFIRST\r\nSECOND\r\n", "FIRST"},
        {"SerialNumber  \r\n    \r\n", ""},
        {"SerialNumber\n", ""},
        {"No Instance(s) Available.", "Unknown"},
        {"", "Unknown"},
    };
    for (const Row &row : rows)
        CHECK_EQUAL(wmicValueFromOutput(row.output), std::string(row.expected), row.output);
}

TEST_CASE(programOutputIsDecoded)
{
    const std::string utf16("\xFF\xFES\0N\0\r\0\n\0\xFC\0\x42\x65\r\0\n\0", 18);
    CHECK_EQUAL(programOutputToUtf8(utf16), std::string("SN\r\n\xC3\xBC\xE6\x95\x82\r\n"), "UTF-16 with its mark");
    CHECK_EQUAL(programOutputToUtf8("SerialNumber\r\nABC\r\n"), std::string("SerialNumber\r\nABC\r\n"), "ASCII");
    CHECK_EQUAL(programOutputToUtf8(""), std::string(), "nothing");
}

TEST_CASE(wmicValuesAreRead)
{
    // Wine's wmic answers like Windows' own, in UTF-16 with a byte-order mark.
    const WmicAnswer processor = readWmicValue({"cpu", "get", "ProcessorId"});
    CHECK(processor.error.empty());
    CHECK(!processor.value.empty());
    CHECK(processor.value != "Unknown");
    CHECK(processor.value.find('\0') == std::string::npos);
    CHECK(processor.value.find_first_of(" \r\n") == std::string::npos);

    // Without wmic on the search path the value is "Unknown" and the reason is told.
    wchar_t path[32767];
    const DWORD length = GetEnvironmentVariableW(L"PATH", path, 32767);
    SetEnvironmentVariableW(L"PATH", L"C:\\nowhere");
    const WmicAnswer missing = readWmicValue({"baseboard", "get", "SerialNumber"});
    SetEnvironmentVariableW(L"PATH", length > 0 ? path : nullptr);
    CHECK_EQUAL(missing.value, std::string("Unknown"), "without wmic");
    CHECK(!missing.error.empty());
}

int wmain()
{
    const std::vector<std::string> arguments = processEntryArguments();
    if (!arguments.empty())
        return runChildRole(arguments);
    return mosswick::win32::test::runAll();
}
