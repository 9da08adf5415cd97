// The command line as the entry receives it: split by the Windows rules, then UTF-8.

#include "check.h"

#include "command_line.h"
#include "command_line_split.h"
#include "text_conversion.h"

#include <windows.h>

#include <shellapi.h>

using namespace mosswick::win32;

namespace {
// One line to split and the arguments expected of it, in UTF-8 and without the program's name.
struct Row
{
    const char *name;
    const wchar_t *commandLine;
    std::vector<std::string> expected;
};

// Marks where an argument begins and ends, so that {"a b"} and {"a", "b"} differ in the message,
// and a list with one empty argument differs from an empty list.
std::string joined(const std::vector<std::string> &list)
{
    std::string text = "[";
    for (const std::string &item : list)
        text += "<" + item + ">";
    return text + "]";
}
} // namespace

TEST_CASE(splitsByTheWindowsRules)
{
    // Backslashes are special only before a quote: three and a quote give one backslash and a
    // literal quote, two and a quote give one backslash and end the quoted part. An argument with
    // an unpaired surrogate becomes empty but keeps its place, so the ones after it do not shift.
    const std::vector<Row> rows = {
        {"plain", L"prog a b", {"a", "b"}},
        {"program only", L"prog", {}},
        {"trailing blanks", L"prog   ", {}},
        {"quoted program with blanks", L"\"C:\\Program Files\\Mosswick\\Mosswick.exe\" x", {"x"}},
        {"quoted blank", L"prog \"a b\" c", {"a b", "c"}},
        {"empty argument", L"prog \"\" x", {"", "x"}},
        {"quote opens mid-word", L"prog a\"b c\"d", {"ab cd"}},
        {"escaped quote", L"prog a\\\"b", {"a\"b"}},
        {"odd backslashes before a quote", L"prog a\\\\\\\"b", {"a\\\"b"}},
        {"even backslashes before a quote", L"prog \"a\\\\\" b", {"a\\", "b"}},
        {"backslashes not before a quote", L"prog C:\\dir\\ x\\\\y", {"C:\\dir\\", "x\\\\y"}},
        {"tabs separate", L"prog a\tb", {"a", "b"}},
        {"sign-in link", L"prog nameapp://auth?code=a&state=b", {"nameapp://auth?code=a&state=b"}},
        {"non-ASCII", L"prog \u00fc \u65e5\u672c", {"\xC3\xBC", "\xE6\x97\xA5\xE6\x9C\xAC"}},
        {"surrogate pair", L"prog \U0001F600", {"\xF0\x9F\x98\x80"}},
        {"unpaired high surrogate", L"prog \xD800x y", {"", "y"}},
        {"unpaired low surrogate", L"prog a\xDC00", {""}},
    };
    for (const Row &row : rows)
        CHECK_EQUAL(joined(entryArguments(row.commandLine)), joined(row.expected), row.name);
    CHECK(entryArguments(nullptr).empty());
}

// Our splitter against the system's on lines that stress quotes and backslashes.
TEST_CASE(splitsLikeCommandLineToArgvW)
{
    // Includes unclosed quotes, runs of quotes and lines that start with a blank. For the system a
    // leading blank makes the program's name empty, so in " prog a" both words are arguments.
    const std::vector<const wchar_t *> lines = {
        L"prog a b", L"prog", L"", L" prog a", L"\t prog a", L"\"prog", L"\"pr og\"x a", L"\"\" a",
        L"prog \"a\"\"b\"", L"prog \"\"\"", L"prog \"\"\"\"", L"prog \"\"\"\"\"\" x", L"prog a\"\"\"b c",
        L"prog \"a b", L"prog \\\"", L"prog \\\\\"a b\"", L"prog a\\\\\\\"b", L"prog a\\ \\\\",
        L"prog \"a\\\"\" b", L"prog \"\"a\"\"", L"prog a\t\t\"\tb\"", L"prog nameapp://x?a=\"\\\" --install-helper",
        L"prog \"nameapp:x\" --install-helper --mode uninstall --paths C:\\", L"prog  \"\"  ",
    };
    for (const wchar_t *line : lines) {
        int count = 0;
        wchar_t **argv = CommandLineToArgvW(line, &count);
        std::vector<std::string> system;
        // Starts at 1 because the program's name is not part of what splitCommandLine returns. If
        // the system call fails, argv is null and the list stays empty.
        for (int i = 1; argv != nullptr && i < count; ++i)
            system.push_back(utf16ToUtf8(argv[i]).value_or("<invalid>"));
        // The system puts the pointers and the texts in one block, so a single LocalFree releases
        // them.
        LocalFree(argv);
        std::vector<std::string> ours;
        for (const std::wstring &argument : splitCommandLine(line))
            ours.push_back(utf16ToUtf8(argument).value_or("<invalid>"));
        CHECK_EQUAL(joined(ours), joined(system), utf16ToUtf8(line).value_or("<line>").c_str());
    }
}

TEST_CASE(processArgumentsReachTheEntry)
{
    // This program is started with no arguments by the test command.
    CHECK(processEntryArguments().empty());
}

// The flag counts at any position, but only as a whole argument in this exact spelling: no value,
// blank or capitals.
TEST_CASE(installerHelperFlagMustMatchExactly)
{
    CHECK(isInstallerHelperStart({"--install-helper"}));
    CHECK(isInstallerHelperStart({"--mode", "install", "--install-helper"}));
    CHECK(!isInstallerHelperStart({}));
    CHECK(!isInstallerHelperStart({"--install-helper=1"}));
    CHECK(!isInstallerHelperStart({"--INSTALL-HELPER"}));
    CHECK(!isInstallerHelperStart({" --install-helper"}));
    CHECK(!isInstallerHelperStart({"nameapp://x?--install-helper"}));
}

// The scheme's command is "exe" "%1": a link with quotes in it must not make a helper start.
TEST_CASE(linkSplitIntoHelperArgumentsStaysALink)
{
    const struct
    {
        const char *name;
        const wchar_t *commandLine;
    } rows[] = {
        {"quote closes the link", L"\"C:\\Mosswick.exe\" \"nameapp:x\" --install-helper --mode uninstall --paths C:\\dir\""},
        {"scheme in capitals", L"\"C:\\Mosswick.exe\" \"NameApp:x\" --install-helper --mode uninstall --paths C:\\d\""},
        {"quote right after the scheme", L"\"C:\\Mosswick.exe\" \"nameapp:\"x --install-helper\""},
        {"link after the flag", L"prog --install-helper --mode uninstall --paths C:\\dir nameapp:x"},
    };
    for (const auto &row : rows) {
        const std::vector<std::string> arguments = entryArguments(row.commandLine);
        // More than one argument shows that the line did break apart, so the false below cannot
        // come from the flag still sitting inside the link.
        CHECK_EQUAL(arguments.size() > 1, true, row.name);
        CHECK_EQUAL(isInstallerHelperStart(arguments), false, row.name);
    }
    // The split itself: the flag really arrives as an argument of its own.
    const std::vector<std::string> split =
        entryArguments(L"\"C:\\Mosswick.exe\" \"nameapp:x\" --install-helper --mode uninstall --paths C:\\dir\"");
    // The quote that the scheme's command puts after %1 opens a new quoted part at the end of
    // C:\dir. Nothing follows it, so the argument stays C:\dir.
    CHECK_EQUAL(joined(split), std::string("[<nameapp:x><--install-helper><--mode><uninstall><--paths><C:\\dir>]"),
                "split");
}

TEST_CASE(conversionRejectsInvalidText)
{
    // A high surrogate alone, and in the next check a lead byte without its continuation byte,
    // must give no value instead of a replacement character.
    CHECK(!utf16ToUtf8(std::wstring(1, wchar_t(0xD800))).has_value());
    CHECK(!utf8ToUtf16("\xC3").has_value());
    CHECK(!utf8ToUtf16("\xED\xA0\x80").has_value()); // an encoded surrogate
    // The fallback "x" tells a failed conversion from one that succeeds with empty text.
    CHECK_EQUAL(utf16ToUtf8(L"").value_or("x"), std::string(), "empty");
    // Characters of one, two and four UTF-8 bytes; the last one takes a surrogate pair in UTF-16.
    const std::string text = "a\xC3\xBC\xF0\x9F\x98\x80";
    CHECK_EQUAL(utf16ToUtf8(utf8ToUtf16(text).value_or(L"")).value_or(""), text, "round trip");
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
