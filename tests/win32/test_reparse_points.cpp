// Reparse points on the way to a path: the elevated helper neither extracts nor logs through one.

#include "check.h"
#include "temporary_folder.h"

#include "reparse_points.h"

#include <windows.h>

using namespace mosswick::win32;

namespace {
// Checks isReparsePoint, which answers for one path, and firstReparsePoint, which looks along a
// whole path and returns the first link on it. Plain folders and missing parts must give no link,
// while a symbolic link must be found whether it ends the path or lies in its middle.
std::wstring temporaryFolder()
{
    return test::temporaryFolder(L"mosswick-reparse-");
}

// Cuts each UTF-16 unit down to a char, so only ASCII survives. That is enough for these
// comparisons.
std::string narrow(const std::optional<std::wstring> &text)
{
    if (!text)
        return "<none>";
    return std::string(text->begin(), text->end());
}
} // namespace

TEST_CASE(plainFoldersAreNoReparsePoints)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring inner = folder + L"\\inner";
    CreateDirectoryW(inner.c_str(), nullptr);
    // The fallback true turns a missing answer into a failure.
    CHECK_EQUAL(isReparsePoint(inner).value_or(true), false, "plain folder");
    CHECK(!isReparsePoint(inner + L"\\missing").has_value());
    // Parts that do not exist yet are not an error: the result is simply no link.
    CHECK_EQUAL(narrow(firstReparsePoint(inner + L"\\missing\\deeper\\mosswick.log")), std::string("<none>"), "plain path");
    CHECK_EQUAL(narrow(firstReparsePoint(L"")), std::string("<none>"), "empty");
    RemoveDirectoryW(inner.c_str());
    RemoveDirectoryW(folder.c_str());
}

// Wine may or may not report links as reparse points; where it can make one, it must be found.
TEST_CASE(symbolicLinkOnTheWayIsFound)
{
    const std::wstring folder = temporaryFolder();
    const std::wstring target = folder + L"\\target";
    const std::wstring link = folder + L"\\link";
    CreateDirectoryW(target.c_str(), nullptr);
    if (CreateSymbolicLinkW(link.c_str(), target.c_str(),
                            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) &&
        isReparsePoint(link).value_or(false)) {
        // The path goes on below the link to a folder that was never made, and the result must be
        // the link, not the full path.
        CHECK_EQUAL(narrow(firstReparsePoint(link + L"\\Logs\\mosswick.log")), narrow(link), "link");
        CHECK_EQUAL(narrow(firstReparsePoint(link)), narrow(link), "the link itself");
        RemoveDirectoryW(link.c_str());
    } else {
        std::printf("    (no symbolic links here: only the plain cases ran)\n");
    }
    RemoveDirectoryW(target.c_str());
    RemoveDirectoryW(folder.c_str());
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
