#pragma once

// A second start hands its link to the running instance's window with WM_COPYDATA.

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mosswick::win32 {

// A link the running instance accepts: starts with "nameapp:" (any case), at most maxLinkBytes,
// valid UTF-8 without control characters.
bool isAcceptableLink(std::string_view link);

// The first argument that is a nameapp link, or the empty text.
std::string linkFromArguments(const std::vector<std::string> &arguments);

// The running instance's window: the host's class and title. nullptr when there is none.
HWND findRunningWindow();

// Restores the window and brings it to the foreground.
void activateWindow(HWND window);

// Sends the link (UTF-8) to the window; waits at most timeoutMs for the receiver. An empty link
// sends nothing. True when the receiver accepted it.
bool handOffLink(HWND window, const std::string &link, unsigned timeoutMs = 5000);

// The receiving side: the link carried by a WM_COPYDATA message, if it is one of ours and
// acceptable; anything else yields nothing.
std::optional<std::string> linkFromCopyData(const COPYDATASTRUCT *data);

} // namespace mosswick::win32
