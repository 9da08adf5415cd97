// The folders an elevated helper acts in come from the system, not from the environment: a user
// can set ProgramFiles, ProgramFiles(x86), ProgramData and PROCESSOR_ARCHITECTURE for the processes
// they start (HKCU\Environment), and an elevated process inherits them.

#include "check.h"

#include "system_folders.h"
#include "text_conversion.h"

#include <windows.h>

#include <algorithm>
#include <cctype>

using namespace mosswick::win32;

namespace {

// Plants false values in this process's environment and checks that the folder and architecture
// functions do not return them, then checks that makeAdministratorsFolder can be called twice on
// one folder. Folder names are compared in lower case and only by their ending, so neither the
// drive nor the spelling of case matters.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

void setVariable(const wchar_t *name, const wchar_t *value)
{
    SetEnvironmentVariableW(name, value);
}

} // namespace

TEST_CASE(programFoldersIgnoreTheEnvironment)
{
    const std::string planted = "C:\\Users\\Public\\planted";
    // The variables must be set before the calls in the table below, or the functions would be
    // tested against the real values.
    setVariable(L"ProgramFiles", L"C:\\Users\\Public\\planted");
    setVariable(L"ProgramFiles(x86)", L"C:\\Users\\Public\\planted");
    setVariable(L"ProgramData", L"C:\\Users\\Public\\planted");
    setVariable(L"PROCESSOR_ARCHITECTURE", L"planted");
    setVariable(L"PROCESSOR_ARCHITEW6432", L"planted");

    const struct
    {
        const char *name;
        std::string folder;
        const char *ending;
    } folders[] = {{"program files", programFilesFolder(), "\\program files"},
                   {"program files (x86)", programFilesX86Folder(), "\\program files (x86)"},
                   {"program data", programDataFolder(), "\\programdata"}};
    for (const auto &entry : folders) {
        CHECK(!entry.folder.empty());
        CHECK(entry.folder != planted);
        const std::string ending = entry.ending;
        const std::string folder = lower(entry.folder);
        // The length is tested first because the subtraction would wrap around for a folder
        // shorter than its ending.
        CHECK_EQUAL(folder.size() >= ending.size() && folder.compare(folder.size() - ending.size(), ending.size(), ending) == 0,
                    true, std::string(entry.name) + " " + entry.folder);
    }
    // The planted architecture is none of the three accepted names, so taking it from the
    // environment would fail.
    const std::string architecture = nativeArchitecture();
    CHECK(architecture == "AMD64" || architecture == "ARM64" || architecture == "x86");
}

TEST_CASE(administratorsFolderIsMadeOnceAndKept)
{
    wchar_t temporary[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temporary);
    // GetTempPathW ends its result with a backslash, so the name is added directly. The process ID
    // keeps runs at the same time apart.
    const std::string folder = utf16ToUtf8(temporary).value() + "mosswick-admin-folder-" + std::to_string(GetCurrentProcessId());
    CHECK_EQUAL(makeAdministratorsFolder(folder), std::string(), "first");
    // An existing folder is a success as well: the error text stays empty.
    CHECK_EQUAL(makeAdministratorsFolder(folder), std::string(), "again");
    const DWORD attributes = GetFileAttributesW(utf8ToUtf16(folder).value().c_str());
    CHECK(attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY));
    // Only the last part of a path is made. Here its parent is missing, so an error text must come
    // back.
    CHECK(!makeAdministratorsFolder(folder + "\\missing\\below").empty());
    RemoveDirectoryW(utf8ToUtf16(folder).value().c_str());
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
