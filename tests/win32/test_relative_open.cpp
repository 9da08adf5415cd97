// Opening below a folder by its handle: folders and files are made and opened one piece at a time
// relative to their parent's handle, and a reparse point or a second name in the way is refused.

#include "check.h"
#include "temporary_folder.h"

#include "relative_open.h"
#include "text_conversion.h"

#include <windows.h>

#include <string>

using namespace mosswick::win32;

namespace {

// Makes, opens, empties and removes folders and files through their parent's handle, then checks
// the outcome by plain paths, so that the checks do not lean on the functions under test. Each
// case opens a temporary root with openFolder and passes that handle to openChildFolder or
// createChildFile. The Opened they return carries a handle, an error text and a reparsePoint flag.
// Handles are closed before the folders are removed, and the folders go from the inside out,
// because RemoveDirectoryW takes only empty ones.
std::string readAll(const std::wstring &path)
{
    // Sharing is for reading only, so this open fails while a handle with write access is still
    // open. Callers close theirs first, or they would get "<missing>".
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "<missing>";
    // Reads at most 256 bytes, enough for the short texts used here.
    char buffer[256] = {};
    DWORD read = 0;
    ReadFile(file, buffer, sizeof(buffer), &read, nullptr);
    CloseHandle(file);
    return std::string(buffer, read);
}

// A short write counts as a failure, not only an error from WriteFile.
bool writeAll(void *handle, const std::string &text)
{
    DWORD written = 0;
    return WriteFile(static_cast<HANDLE>(handle), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

} // namespace

TEST_CASE(foldersAndFilesAreMadeRelativeToTheirParent)
{
    const std::wstring root = mosswick::win32::test::temporaryFolder(L"mosswick-relative-");
    const Opened top = openFolder(root);
    CHECK(top.handle != nullptr);
    // The last argument asks for a missing folder to be made. The name mixes an accented letter, a
    // space and a Cyrillic letter to cover names beyond ASCII.
    const Opened made = openChildFolder(top.handle, L"n\u00e9e \u0416", true);
    CHECK_EQUAL(made.error, std::string(), "made");
    const Opened file = createChildFile(made.handle, L"f.txt");
    CHECK_EQUAL(file.error, std::string(), "file");
    CHECK(writeAll(file.handle, "first version, longer"));
    closeHandle(file.handle);
    // Opened again: emptied before the new content.
    const Opened again = createChildFile(made.handle, L"f.txt");
    // The new text is shorter on purpose: without emptying, the file would read "secondversion,
    // longer".
    CHECK(writeAll(again.handle, "second"));
    closeHandle(again.handle);
    CHECK_EQUAL(readAll(root + L"\\n\u00e9e \u0416\\f.txt"), std::string("second"), "content");

    // With false, a missing folder is reported by a null handle and is not made.
    CHECK(openChildFolder(top.handle, L"missing", false).handle == nullptr);
    // A child must be one plain name. A separator, ".." or a drive prefix could lead away from the
    // parent's handle, so each is refused even where making is allowed.
    CHECK_EQUAL(openChildFolder(top.handle, L"a\\b", true).error, std::string("not a single name"), "separator");
    CHECK_EQUAL(openChildFolder(top.handle, L"..", true).error, std::string("not a single name"), "dots");
    CHECK_EQUAL(createChildFile(top.handle, L"C:x").error, std::string("not a single name"), "drive");

    CHECK(removeChildFile(made.handle, L"f.txt"));
    CHECK_EQUAL(readAll(root + L"\\n\u00e9e \u0416\\f.txt"), std::string("<missing>"), "removed");
    closeHandle(made.handle);
    closeHandle(top.handle);
    RemoveDirectoryW((root + L"\\n\u00e9e \u0416").c_str());
    RemoveDirectoryW(root.c_str());
}

TEST_CASE(aSecondNameIsRefused)
{
    const std::wstring root = mosswick::win32::test::temporaryFolder(L"mosswick-hardlink-");
    const Opened top = openFolder(root);
    const Opened file = createChildFile(top.handle, L"victim.txt");
    CHECK(writeAll(file.handle, "victim"));
    closeHandle(file.handle);
    // Both names now stand for the same file, so emptying planted.txt would empty victim.txt as
    // well.
    CHECK(CreateHardLinkW((root + L"\\planted.txt").c_str(), (root + L"\\victim.txt").c_str(), nullptr));
    const Opened planted = createChildFile(top.handle, L"planted.txt");
    CHECK(planted.handle == nullptr);
    // The flag is set for a hard link too, although that is no reparse point in the Windows sense.
    // Callers cannot use it to tell the two apart.
    CHECK(planted.reparsePoint);
    CHECK_EQUAL(readAll(root + L"\\victim.txt"), std::string("victim"), "victim untouched");
    closeHandle(top.handle);
    DeleteFileW((root + L"\\planted.txt").c_str());
    DeleteFileW((root + L"\\victim.txt").c_str());
    RemoveDirectoryW(root.c_str());
}

TEST_CASE(aLinkInTheWayIsRefused)
{
    const std::wstring root = mosswick::win32::test::temporaryFolder(L"mosswick-reparse-");
    CreateDirectoryW((root + L"\\elsewhere").c_str(), nullptr);
    const bool linked = CreateSymbolicLinkW((root + L"\\planted").c_str(), (root + L"\\elsewhere").c_str(),
                                            SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged create */);
    // A successful call is not enough: the link must also show the reparse attribute, or the
    // refusal checks would have nothing to refuse.
    const DWORD attributes = GetFileAttributesW((root + L"\\planted").c_str());
    if (!linked || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Wine makes its links as host links that it does not report as reparse points: the
        // refusal is then covered by the POSIX build's tests of the same extraction.
        std::printf("    (this Wine makes no link it reports as a reparse point: the link case is not exercised)\n");
        if (linked)
            RemoveDirectoryW((root + L"\\planted").c_str());
    } else {
        const Opened top = openFolder(root);
        // Making is allowed here, yet the existing link must be neither followed nor replaced.
        const Opened through = openChildFolder(top.handle, L"planted", true);
        CHECK(through.handle == nullptr);
        CHECK(through.reparsePoint);
        // The same name is refused when it is asked for as a file.
        const Opened file = createChildFile(top.handle, L"planted");
        CHECK(file.handle == nullptr);
        closeHandle(top.handle);
        // Removes the link itself; the folder it points to stays for the count below.
        RemoveDirectoryW((root + L"\\planted").c_str());
    }
    // Runs after both branches. The search also returns "." and "..", which are skipped, so an
    // untouched folder counts 0.
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW((root + L"\\elsewhere\\*").c_str(), &found);
    int entries = 0;
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (std::wstring(found.cFileName) != L"." && std::wstring(found.cFileName) != L"..")
                ++entries;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    CHECK_EQUAL(entries, 0, "nothing made through the link");
    RemoveDirectoryW((root + L"\\elsewhere").c_str());
    RemoveDirectoryW(root.c_str());
}

int wmain()
{
    return mosswick::win32::test::runAll();
}
