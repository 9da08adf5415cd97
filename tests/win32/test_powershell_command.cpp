// An argument written for Start-Process -ArgumentList reaches the started program unchanged:
// undoing PowerShell's single-quoted literal and splitting the result by the Windows rules gives
// the argument back.

#include "check.h"

#include "powershell_command.h"
#include "system_folders.h"
#include "text_conversion.h"

#include <windows.h>

#include <shellapi.h>

using namespace mosswick::win32;

namespace {
// A character that ends a PowerShell single-quoted string: the apostrophe and U+2018..U+201B.
std::size_t quoteLength(const std::string &text, std::size_t at)
{
    if (text[at] == '\'')
        return 1;
    if (at + 2 < text.size() && static_cast<unsigned char>(text[at]) == 0xE2 &&
        static_cast<unsigned char>(text[at + 1]) == 0x80 && static_cast<unsigned char>(text[at + 2]) >= 0x98 &&
        static_cast<unsigned char>(text[at + 2]) <= 0x9B)
        return 3;
    return 0;
}

// What PowerShell makes of a single-quoted literal; nothing when the literal ends early (the rest
// would be read as code).
std::optional<std::string> undoSingleQuoted(const std::string &literal)
{
    if (literal.size() < 2 || literal.front() != '\'' || literal.back() != '\'')
        return std::nullopt;
    const std::string inner = literal.substr(1, literal.size() - 2);
    std::string value;
    for (std::size_t i = 0; i < inner.size();) {
        const std::size_t length = quoteLength(inner, i);
        if (length == 0) {
            value += inner[i++];
            continue;
        }
        // Inside the literal a quote character stands only doubled.
        const std::size_t next = i + length;
        if (next >= inner.size() || quoteLength(inner, next) == 0)
            return std::nullopt;
        value.append(inner, next, quoteLength(inner, next));
        i = next + quoteLength(inner, next);
    }
    return value;
}

// How the started program splits its command line (after its own name).
std::vector<std::string> splitAfterProgram(const std::string &arguments)
{
    const std::wstring line = L"helper.exe " + utf8ToUtf16(arguments).value_or(L"");
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(line.c_str(), &count);
    std::vector<std::string> split;
    for (int i = 1; argv != nullptr && i < count; ++i)
        split.push_back(utf16ToUtf8(argv[i]).value_or("<invalid>"));
    LocalFree(argv);
    return split;
}

const std::vector<std::string> hostileArguments = {
    "",
    "plain",
    "C:\\Program Files\\Adobe\\Common\\CEP\\extensions",
    "C:\\Program Files (x86)\\a,b",
    "a, b, c",
    "$env:USERPROFILE",
    "$(Remove-Item C:\\x)",
    "back`quote`",
    "it's",
    "''",
    "O\xE2\x80\x99" "Brien \xE2\x80\x98x\xE2\x80\x9B",
    "say \"hi\"",
    "\"",
    "ends with backslash\\",
    "C:\\dir\\\\",
    "run\\\\\"quote",
    "\\\\server\\share\\",
    "tab\there",
    "; & | < > ^ % !",
    "\xC3\xBC\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
};
} // namespace

TEST_CASE(psArgRoundTripsEveryArgument)
{
    for (const std::string &argument : hostileArguments) {
        const auto commandLine = undoSingleQuoted(psArg(argument));
        CHECK_EQUAL(commandLine.has_value(), true, "literal stays closed for " + argument);
        if (!commandLine)
            continue;
        const std::vector<std::string> split = splitAfterProgram(*commandLine);
        CHECK_EQUAL(split.size(), std::size_t(1), "one argument for " + argument);
        if (split.size() == 1)
            CHECK_EQUAL(split.front(), argument, "argument");
    }
}

TEST_CASE(argumentListKeepsArgumentsApart)
{
    // Start-Process joins the list with blanks into one command line.
    std::string commandLine;
    for (const std::string &argument : hostileArguments) {
        const auto written = undoSingleQuoted(psArg(argument));
        commandLine += (commandLine.empty() ? "" : " ") + written.value_or("");
    }
    const std::vector<std::string> split = splitAfterProgram(commandLine);
    CHECK_EQUAL(split.size(), hostileArguments.size(), "count");
    for (std::size_t i = 0; i < split.size() && i < hostileArguments.size(); ++i)
        CHECK_EQUAL(split[i], hostileArguments[i], "argument " + std::to_string(i));
}

// The script ends with the helper's own code only when the helper ran; a failed or declined start
// ends it with ERROR_CANCELLED (Start-Process otherwise ends just its statement, and "exit $null"
// would report 0).
TEST_CASE(elevationScriptStopsOnDeclinedPrompt)
{
    const std::string script = elevationScript("C:\\Users\\O'Neil\\Mosswick.exe", {"--install-helper", "--mode"});
    const std::string expected = "$ErrorActionPreference = 'Stop'\n"
                                 "try { $process = Start-Process -FilePath 'C:\\Users\\O''Neil\\Mosswick.exe' "
                                 "-ArgumentList '\"--install-helper\"', '\"--mode\"' -Verb RunAs -Wait -PassThru } "
                                 "catch { exit 1223 }\n"
                                 "if ($null -eq $process -or $null -eq $process.ExitCode) { exit 1 }\n"
                                 "exit $process.ExitCode";
    CHECK_EQUAL(script, expected, "script");
    CHECK_EQUAL(elevationCancelledExitCode, static_cast<int>(ERROR_CANCELLED), "exit code of a declined prompt");
    CHECK_EQUAL(undoSingleQuoted(powerShellSingleQuoted("C:\\a$b`c'd")).value_or(""), std::string("C:\\a$b`c'd"),
                "executable literal");
}

TEST_CASE(powerShellByAbsolutePath)
{
    const struct
    {
        const char *systemRoot;
        const char *expected;
    } rows[] = {
        {"C:\\Windows", "C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {"D:\\WINNT\\", "D:\\WINNT\\System32\\WindowsPowerShell\\v1.0\\powershell.exe"},
        {"", ""},
    };
    for (const auto &row : rows)
        CHECK_EQUAL(windowsPowerShellPath(row.systemRoot), std::string(row.expected), row.systemRoot);

    // The system's own answer, whatever SystemRoot the environment claims.
    SetEnvironmentVariableW(L"SystemRoot", L"C:\\Users\\Public\\Fake");
    const std::string folder = windowsFolder();
    CHECK(!folder.empty());
    CHECK(folder.find("Fake") == std::string::npos);
    CHECK_EQUAL(CompareStringOrdinal(utf8ToUtf16(folder).value_or(L"").c_str(), -1, L"C:\\windows", -1, TRUE),
                CSTR_EQUAL, "Windows folder under Wine");
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
