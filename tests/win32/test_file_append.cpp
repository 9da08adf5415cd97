// Log entries appended by two processes at once (the main instance and an elevated helper): every
// entry lands whole, none inside another and none lost. The program starts copies of itself that
// append.

#include "check.h"

#include "command_line.h"
#include "file_append.h"
#include "text_conversion.h"
#include "url_scheme_registration.h"

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace mosswick::win32;

namespace {
constexpr int entriesPerWriter = 400;

// Entries of very different lengths (up to 64 KiB), so that a write split in pieces would show.
std::string entry(const std::string &writer, int index)
{
    const std::size_t length = 16 + static_cast<std::size_t>((index * 7919) % 65536);
    return "[" + writer + " " + std::to_string(index) + " " + std::to_string(length) + "] " +
           std::string(length, static_cast<char>('a' + index % 26)) + "\n";
}

// Child role "--append PATH WRITER": appends its entries as fast as it can; 1 on the first failure.
int runAppender(const std::string &path, const std::string &writer)
{
    for (int i = 0; i < entriesPerWriter; ++i) {
        if (const auto error = appendWithSingleWrite(path, entry(writer, i))) {
            std::printf("%s\n", error->c_str());
            return 1;
        }
    }
    return 0;
}

HANDLE startAppender(const std::string &path, const std::string &writer)
{
    std::wstring commandLine = L"\"" + utf8ToUtf16(runningExecutablePath()).value() + L"\" --append \"" +
                               utf8ToUtf16(path).value() + L"\" " + utf8ToUtf16(writer).value();
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

std::string temporaryPath(const char *name)
{
    wchar_t folder[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, folder);
    return utf16ToUtf8(folder).value() + name;
}

std::string readAll(const std::string &path)
{
    std::ifstream file(std::filesystem::path(utf8ToUtf16(path).value()), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

TEST_CASE(twoProcessesAppendWholeEntries)
{
    const std::string path = temporaryPath("mosswick append test \xC3\xA4.log");
    DeleteFileW(utf8ToUtf16(path).value().c_str());
    HANDLE first = startAppender(path, "main");
    HANDLE second = startAppender(path, "helper");
    CHECK(first != nullptr);
    CHECK(second != nullptr);
    if (first == nullptr || second == nullptr)
        return;
    HANDLE both[] = {first, second};
    CHECK_EQUAL(WaitForMultipleObjects(2, both, TRUE, 120000), static_cast<DWORD>(WAIT_OBJECT_0), "both ended");
    for (HANDLE process : both) {
        DWORD code = 99;
        GetExitCodeProcess(process, &code);
        CHECK_EQUAL(code, static_cast<DWORD>(0), "appender's exit code");
        CloseHandle(process);
    }

    // Every line is one whole entry, each writer's entries in its own order, none missing.
    const std::string text = readAll(path);
    std::map<std::string, int> next{{"main", 0}, {"helper", 0}};
    std::size_t lines = 0;
    bool interleaved = false;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start + 1);
        start = end == std::string::npos ? text.size() : end + 1;
        ++lines;
        const std::size_t blank = line.find(' ');
        const std::string writer = blank == std::string::npos ? std::string() : line.substr(1, blank - 1);
        const auto expected = next.find(writer);
        if (expected == next.end() || line != entry(writer, expected->second)) {
            interleaved = true;
            std::printf("    line %zu is not a whole entry: %.60s\n", lines, line.c_str());
            break;
        }
        ++expected->second;
    }
    CHECK(!interleaved);
    CHECK_EQUAL(next["main"], entriesPerWriter, "entries of the first writer");
    CHECK_EQUAL(next["helper"], entriesPerWriter, "entries of the second writer");
    CHECK_EQUAL(lines, static_cast<std::size_t>(2 * entriesPerWriter), "lines");
    DeleteFileW(utf8ToUtf16(path).value().c_str());
}

TEST_CASE(failuresAreReported)
{
    // A folder that does not exist: the append fails and says so; nothing is created.
    const std::string missing = temporaryPath("no such folder\\mosswick.log");
    const auto error = appendWithSingleWrite(missing, "entry\n");
    CHECK(error.has_value());
    CHECK(error.value_or("").find("cannot open") == 0);
    CHECK(!appendWithSingleWrite(std::string("bad \xFF path"), "entry\n").value_or("").empty());

    // An existing file keeps what it had; the entry is added after it.
    const std::string path = temporaryPath("mosswick append kept.log");
    DeleteFileW(utf8ToUtf16(path).value().c_str());
    CHECK(!appendWithSingleWrite(path, "first\n").has_value());
    CHECK(!appendWithSingleWrite(path, "second\n").has_value());
    CHECK_EQUAL(readAll(path), std::string("first\nsecond\n"), "file content");
    DeleteFileW(utf8ToUtf16(path).value().c_str());
}

int wmain()
{
    const std::vector<std::string> arguments = processEntryArguments();
    if (arguments.size() == 3 && arguments[0] == "--append")
        return runAppender(arguments[1], arguments[2]);
    return mosswick::win32::test::runAll();
}
