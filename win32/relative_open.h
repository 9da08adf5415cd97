#pragma once

// Opening below a folder by its handle, one piece at a time, never through a reparse point: a
// folder checked and then opened by its path can be swapped for a junction in between; a folder
// opened relative to its parent's handle is the one that was there.

#include <string>

namespace mosswick::win32 {

// A file or folder handle (HANDLE), or nothing with the reason.
struct Opened
{
    void *handle = nullptr; // INVALID_HANDLE_VALUE never appears here: nullptr means failure
    std::string error;      // set when handle is nullptr
    bool reparsePoint = false; // the failure was a reparse point in the way
};

// The folder at an absolute path, opened for listing and for opening below it. Whatever the path
// passes through is the caller's choice.
Opened openFolder(const std::wstring &path);

// The folder `name` (one piece, no separator) directly in the open folder `parent`, made when
// missing and create is set. A reparse point there (symbolic link, junction, mount point) is
// refused and never followed.
Opened openChildFolder(void *parent, const std::wstring &name, bool create);

// The file `name` directly in the open folder `parent`, made when missing, opened for writing and
// emptied. Refused when it is a reparse point, not a plain file, or has another name (a hard link).
Opened createChildFile(void *parent, const std::wstring &name);

// Removes the file `name` directly in the open folder `parent` (never through a reparse point).
bool removeChildFile(void *parent, const std::wstring &name);

void closeHandle(void *handle);

} // namespace mosswick::win32
