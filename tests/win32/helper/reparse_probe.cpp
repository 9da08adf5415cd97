// Says whether a path is a reparse point as the Win32 layer sees it: "link", "plain" or "missing".
// The helper's cases ask it before they rely on the system reporting a link planted under Wine.

#include "reparse_points.h"

#include <cstdio>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    const std::optional<bool> link = mosswick::win32::isReparsePoint(argv[1]);
    std::puts(!link ? "missing" : *link ? "link" : "plain");
    return 0;
}
