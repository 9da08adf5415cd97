/*
 * Carries a link from a second start to the running instance. On the sending side
 * linkFromArguments picks the link, findRunningWindow locates the target and handOffLink sends the
 * bytes; on the receiving side linkFromCopyData unpacks them and applies the full isAcceptableLink
 * check, as the sender tests less.
 */
#include "window_link_hand_off.h"

#include "host_identity.h"
#include "text_conversion.h"

namespace mosswick::win32 {

namespace {
constexpr std::string_view scheme = "nameapp:";

bool startsWithScheme(std::string_view text)
{
    if (text.size() < scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != scheme[i])
            return false;
    }
    return true;
}
} // namespace

bool isAcceptableLink(std::string_view link)
{
    if (link.size() > maxLinkBytes || !startsWithScheme(link))
        return false;
    // A space (0x20) passes here, unlike in isWebAddress.
    for (const char c : link) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            return false;
    }
    // The conversion serves only as the UTF-8 check; its text is discarded.
    return utf8ToUtf16(link).has_value();
}

std::string linkFromArguments(const std::vector<std::string> &arguments)
{
    // Only the prefix is tested, so the first match ends the search even if isAcceptableLink would
    // refuse it.
    for (const std::string &argument : arguments) {
        if (startsWithScheme(argument))
            return argument;
    }
    return {};
}

HWND findRunningWindow()
{
    return FindWindowW(hostWindowClassName, hostWindowTitle);
}

void activateWindow(HWND window)
{
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
}

bool handOffLink(HWND window, const std::string &link, unsigned timeoutMs)
{
    if (window == nullptr || link.empty() || link.size() > maxLinkBytes)
        return false;
    COPYDATASTRUCT data{};
    data.dwData = linkCopyDataTag;
    // The terminating zero is not counted, so the receiver must go by cbData.
    data.cbData = static_cast<DWORD>(link.size());
    data.lpData = const_cast<char *>(link.data());
    DWORD_PTR result = 0;
    // A timeout, so that a hung first instance cannot hold the second start forever.
    const LRESULT sent = SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                             SMTO_ABORTIFHUNG | SMTO_BLOCK, timeoutMs, &result);
    // Delivery alone is not enough: result starts at 0, and the receiver must answer exactly TRUE.
    return sent != 0 && result == TRUE;
}

std::optional<std::string> linkFromCopyData(const COPYDATASTRUCT *data)
{
    if (data == nullptr || data->dwData != linkCopyDataTag || data->lpData == nullptr)
        return std::nullopt;
    if (data->cbData == 0 || data->cbData > maxLinkBytes)
        return std::nullopt;
    // Copied because the sender's data is valid only while the message is being handled.
    std::string link(static_cast<const char *>(data->lpData), data->cbData);
    if (!isAcceptableLink(link))
        return std::nullopt;
    return link;
}

} // namespace mosswick::win32
