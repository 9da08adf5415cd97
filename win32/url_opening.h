#pragma once

// Opening a web address in the user's default browser.

#include <string>
#include <string_view>

namespace mosswick::win32 {

// An address the opener hands to the shell: http or https (any case), no control characters or
// blanks, at most 8192 bytes. Anything else could name a program or a file for the shell to run.
bool isWebAddress(std::string_view url);

struct UrlOpenResult
{
    bool opened = false;
    std::string error; // why not
};

// ShellExecuteW with the verb "open": the browser registered for the scheme gets the address.
UrlOpenResult openInBrowser(const std::string &url);

} // namespace mosswick::win32
