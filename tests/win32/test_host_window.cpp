// The host window: created hidden at the scaled origin and size under the fixed class and title,
// its content filling the client area, and a link handed to it from another process.

#include "check.h"

#include "command_line.h"
#include "dpi_scale.h"
#include "host_identity.h"
#include "title_bar_theme.h"
#include "window_link_hand_off.h"
#include "program_runner.h"
#include "url_scheme_registration.h"
#include "win32_window.h"

#include <windows.h>

#include <memory>
#include <thread>

using namespace mosswick::win32;

namespace {
// A window that takes handed-over links as the host does.
class ReceivingWindow : public Win32Window
{
public:
    // Accepted links in order of arrival. They are added while this thread dispatches messages and
    // read by the case on the same thread, so no lock is needed.
    std::vector<std::string> links;
    // Set before createWindow to make onCreated refuse the window.
    bool failCreation = false;

protected:
    LRESULT handleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override
    {
        // The value returned here is the answer the sending process gets from its SendMessage
        // call. The data behind lparam is valid only while this message is handled, so the link is
        // stored before returning.
        if (message == WM_COPYDATA) {
            const auto link = linkFromCopyData(reinterpret_cast<const COPYDATASTRUCT *>(lparam));
            if (!link)
                return FALSE;
            links.push_back(*link);
            return TRUE;
        }
        // The base class must see the other messages, since sizing, hit tests and closing are its
        // work.
        return Win32Window::handleMessage(window, message, wparam, lparam);
    }
    // Returning false makes createWindow fail, which failedCreationAndClosing relies on.
    bool onCreated() override { return !failCreation; }
};

// Child role "--hand-off LINK": what a second start does. Exit 2: no window found; 3: refused.
int handOffRole(const std::string &link)
{
    // Runs in the second process, so the window it finds belongs to the process that started it.
    // The exit code is the only thing it reports back to runWhilePumping.
    HWND window = findRunningWindow();
    if (window == nullptr)
        return 2;
    // Comes before the hand-off, so the window is brought up even when the link is then refused.
    activateWindow(window);
    return handOffLink(window, link) ? 0 : 3;
}

// Runs a second process while this thread keeps dispatching messages, as the first instance does.
unsigned long runWhilePumping(const std::vector<std::string> &arguments)
{
    // The child sends its message to a window owned by this thread and waits for the answer. If
    // this thread waited in runProgram itself, it could not dispatch that message and both sides
    // would block, so a worker thread waits for the child instead.
    ProgramResult result;
    bool done = false;
    // Manual reset: once set, the event stays set, so the wait below cannot miss it however late
    // it looks.
    HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread worker([&] {
        result = runProgram(runningExecutablePath(), arguments);
        // Written before SetEvent and read after join, which orders the two threads' access to
        // done and result.
        done = true;
        SetEvent(finished);
    });
    // With one handle, WAIT_OBJECT_0 is the finished event and WAIT_OBJECT_0 + 1 means messages
    // are waiting. The loop ends on the event, on an error, or after 30 seconds without either;
    // each round starts the 30 seconds anew.
    while (MsgWaitForMultipleObjects(1, &finished, FALSE, 30000, QS_ALLINPUT) == WAIT_OBJECT_0 + 1) {
        MSG message;
        // Empties the queue before waiting again, because the wait wakes for new input only and
        // would sleep on messages already seen but left there. PeekMessageW also delivers messages
        // sent from other processes, WM_COPYDATA among them, straight to the window procedure.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    // Needed after a timeout too: the worker uses this function's locals, and destroying a thread
    // object that is still joinable ends the program.
    worker.join();
    CloseHandle(finished);
    // 1000 stands for a child that did not start; it lies outside handOffRole's codes 0, 2 and 3.
    return done && result.started ? result.exitCode : 1000;
}

// The struct only points into data, so the string must outlive it. The size leaves out the
// terminating zero, and the cast is there because lpData is not const.
COPYDATASTRUCT copyData(std::uintptr_t tag, const std::string &data)
{
    COPYDATASTRUCT copy{};
    copy.dwData = tag;
    copy.cbData = static_cast<DWORD>(data.size());
    copy.lpData = const_cast<char *>(data.data());
    return copy;
}
} // namespace

TEST_CASE(logicalPixelsScaleByTruncation)
{
    struct Row
    {
        int logical;
        unsigned dpi;
        int physical;
    };
    // The rows that do not divide evenly show the truncation: 10 at 120 dpi is 12.5 and gives 12,
    // 3 at 144 dpi is 4.5 and gives 4.
    const Row rows[] = {{10, 96, 10},    {1280, 96, 1280}, {10, 144, 15},  {1280, 144, 1920}, {720, 144, 1080},
                        {10, 120, 12},   {1, 120, 1},      {720, 168, 1260}, {1280, 192, 2560}, {3, 144, 4},
                        {1280, 120, 1600}, {0, 144, 0}};
    for (const Row &row : rows)
        CHECK_EQUAL(toPhysicalPixels(row.logical, row.dpi), row.physical,
                    std::to_string(row.logical) + " at " + std::to_string(row.dpi));
}

TEST_CASE(windowIsCreatedHiddenAtTheScaledPlace)
{
    ReceivingWindow window;
    CHECK(window.createWindow(hostWindowTitle, {10, 10}, {640, 480}));
    HWND handle = window.handle();
    CHECK(handle != nullptr);
    CHECK(!IsWindowVisible(handle));
    wchar_t className[64] = {};
    GetClassNameW(handle, className, 64);
    CHECK(std::wstring(className) == hostWindowClassName);
    // The window can be found while it is still hidden, so a second start can reach it before it
    // is first shown.
    CHECK(findRunningWindow() == handle);

    // The origin and the size are both logical and scale by the DPI of the monitor near the
    // unscaled origin: at 144 dpi, 10 becomes 15 and 640 becomes 960.
    const unsigned dpi = monitorDpiNear(POINT{10, 10});
    RECT frame{};
    GetWindowRect(handle, &frame);
    CHECK_EQUAL(frame.left, static_cast<LONG>(toPhysicalPixels(10, dpi)), "left");
    CHECK_EQUAL(frame.top, static_cast<LONG>(toPhysicalPixels(10, dpi)), "top");
    CHECK_EQUAL(frame.right - frame.left, static_cast<LONG>(toPhysicalPixels(640, dpi)), "width");
    CHECK_EQUAL(frame.bottom - frame.top, static_cast<LONG>(toPhysicalPixels(480, dpi)), "height");

    window.showWindow();
    CHECK(IsWindowVisible(handle));
    // A window created again replaces the first one.
    CHECK(window.createWindow(hostWindowTitle, {20, 20}, {320, 240}));
    // The old handle must be dead, not just hidden, or two host windows would exist at once.
    CHECK(!IsWindow(handle));
}

TEST_CASE(contentFillsTheClientArea)
{
    ReceivingWindow window;
    CHECK(window.createWindow(L"Content", {10, 10}, {400, 300}));
    // Starts at 10 by 10, far from the client size, so the first match below can only come from
    // attachContent resizing it.
    HWND content = CreateWindowExW(0, L"STATIC", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, window.handle(), nullptr,
                                   GetModuleHandleW(nullptr), nullptr);
    window.attachContent(content);
    CHECK(GetParent(content) == window.handle());
    // Client rectangles start at 0,0, so right and bottom are the width and height. The child's
    // position is not compared.
    auto contentMatchesClient = [&] {
        RECT client = window.clientArea();
        RECT child{};
        GetClientRect(content, &child);
        return child.right == client.right && child.bottom == client.bottom;
    };
    CHECK(contentMatchesClient());
    // The size message is handled before SetWindowPos returns, so the content can be compared at
    // once without a message loop.
    SetWindowPos(window.handle(), nullptr, 0, 0, 500, 350, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK(contentMatchesClient());
}

// No native caption: the client area is the whole window, while the overlapped styles stay for
// resizing, snapping, the system menu and the minimise and maximise animations.
TEST_CASE(noCaptionClientIsTheWholeWindow)
{
    ReceivingWindow window;
    CHECK(window.createWindow(L"Frame", {10, 10}, {640, 480}));
    HWND handle = window.handle();
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE));
    // Compares the whole mask, not just non-zero: WS_CAPTION is made of two bits, and one of them
    // alone would pass a looser test.
    for (const DWORD kept : {DWORD(WS_CAPTION), DWORD(WS_THICKFRAME), DWORD(WS_SYSMENU), DWORD(WS_MINIMIZEBOX),
                             DWORD(WS_MAXIMIZEBOX)})
        CHECK_EQUAL(style & kept, kept, "style bit " + std::to_string(kept));

    // Compares size and place: the client's own coordinates start at 0,0, so its corner is mapped
    // to the screen before it is held against the window's frame.
    auto clientCoversWindow = [&](const char *when) {
        RECT frame{};
        GetWindowRect(handle, &frame);
        RECT client{};
        GetClientRect(handle, &client);
        POINT origin{0, 0};
        ClientToScreen(handle, &origin);
        CHECK_EQUAL(client.right, frame.right - frame.left, std::string(when) + ": width");
        CHECK_EQUAL(client.bottom, frame.bottom - frame.top, std::string(when) + ": height");
        CHECK_EQUAL(origin.x, frame.left, std::string(when) + ": left");
        CHECK_EQUAL(origin.y, frame.top, std::string(when) + ": top");
    };
    clientCoversWindow("created");
    window.showWindow();
    clientCoversWindow("shown");
    // The client area is worked out anew when the size changes, so a caption or border could come
    // back here even if the window was created without one.
    SetWindowPos(handle, nullptr, 30, 40, 900, 710, SWP_NOZORDER | SWP_NOACTIVATE);
    clientCoversWindow("resized");

    // The edges resize; the inside belongs to the content.
    RECT frame{};
    // Read again because the resize moved the frame. WM_NCHITTEST takes screen coordinates, and
    // right and bottom lie one past the last pixel, hence the - 1 for the corner.
    GetWindowRect(handle, &frame);
    const LPARAM leftEdge = MAKELPARAM(frame.left + 1, (frame.top + frame.bottom) / 2);
    const LPARAM inside = MAKELPARAM((frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2);
    const LPARAM bottomRight = MAKELPARAM(frame.right - 1, frame.bottom - 1);
    CHECK_EQUAL(SendMessageW(handle, WM_NCHITTEST, 0, leftEdge), LRESULT(HTLEFT), "left edge");
    CHECK_EQUAL(SendMessageW(handle, WM_NCHITTEST, 0, inside), LRESULT(HTCLIENT), "inside");
    CHECK_EQUAL(SendMessageW(handle, WM_NCHITTEST, 0, bottomRight), LRESULT(HTBOTTOMRIGHT), "corner");
}

TEST_CASE(resizingBordersOfAFramelessWindow)
{
    // With a border of 8 the left edge covers x from 100 to 107, so 108 is already content. The
    // right edge covers 992 to 999, as 1000 is outside the frame and gives HTNOWHERE. Where two
    // edges meet the corner wins, and a maximised window has no resizing edges.
    const RECT frame{100, 200, 1000, 910};
    struct Row
    {
        POINT point;
        bool maximized;
        LRESULT hit;
    };
    const Row rows[] = {
        {{100, 500}, false, HTLEFT},          {{107, 500}, false, HTLEFT},        {{108, 500}, false, HTCLIENT},
        {{999, 500}, false, HTRIGHT},         {{992, 500}, false, HTRIGHT},       {{500, 200}, false, HTTOP},
        {{500, 909}, false, HTBOTTOM},        {{100, 200}, false, HTTOPLEFT},     {{999, 200}, false, HTTOPRIGHT},
        {{100, 909}, false, HTBOTTOMLEFT},    {{999, 909}, false, HTBOTTOMRIGHT}, {{500, 500}, false, HTCLIENT},
        {{100, 200}, true, HTCLIENT},         {{999, 909}, true, HTCLIENT},       {{99, 500}, false, HTNOWHERE},
        {{1000, 500}, false, HTNOWHERE},
    };
    for (const Row &row : rows)
        CHECK_EQUAL(frameHitTest(frame, row.point, 8, row.maximized), row.hit,
                    std::to_string(row.point.x) + "," + std::to_string(row.point.y) +
                        (row.maximized ? " maximised" : ""));
}

TEST_CASE(failedCreationAndClosing)
{
    {
        // Each window has its own block so that its object is gone before the class is looked up
        // at the end.
        ReceivingWindow refusing;
        refusing.failCreation = true;
        CHECK(!refusing.createWindow(L"Refused", {10, 10}, {200, 100}));
    }
    {
        ReceivingWindow window;
        CHECK(window.createWindow(L"Closing", {10, 10}, {200, 100}));
        // Quitting is opt-in: only after this call does the test expect the window's end to post
        // WM_QUIT.
        window.setQuitWhenClosed(true);
        DestroyWindow(window.handle());
        CHECK(window.handle() == nullptr);
        MSG message{};
        // Takes WM_QUIT out of the queue as well, so it does not linger on this thread for the
        // cases that follow.
        CHECK(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
        CHECK_EQUAL(message.message, static_cast<UINT>(WM_QUIT), "quit posted");
        CHECK_EQUAL(message.wParam, static_cast<WPARAM>(0), "quit code");
    }
    // The class goes with the last window object.
    WNDCLASSEXW info{};
    // GetClassInfoExW needs the size filled in before the call. The lookup succeeds while the
    // class is still registered, so failure is the expected result.
    info.cbSize = sizeof(info);
    CHECK(!GetClassInfoExW(GetModuleHandleW(nullptr), hostWindowClassName, &info));
}

TEST_CASE(titleBarFollowsTheThemeValue)
{
    ReceivingWindow window;
    CHECK(window.createWindow(L"Theme", {10, 10}, {200, 100}));
    HKEY key = nullptr;
    // Creates the key if the user has none yet and opens it otherwise; KEY_SET_VALUE is enough to
    // write and delete the value.
    RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                    nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr);
    // 0 is the system's setting for dark applications.
    const DWORD light = 0;
    RegSetValueExW(key, L"AppsUseLightTheme", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&light), sizeof(light));
    CHECK(applyTitleBarTheme(window.handle()));
    // The colourisation message is answered by the window itself.
    CHECK_EQUAL(SendMessageW(window.handle(), 0x0320, 0, 0), LRESULT(0), "colourisation changed");
    // Without the value there is no theme to follow, and applyTitleBarTheme then returns false.
    RegDeleteValueW(key, L"AppsUseLightTheme");
    RegCloseKey(key);
    CHECK(!applyTitleBarTheme(window.handle()));
}

TEST_CASE(receiverAcceptsOnlyBoundedNameappLinks)
{
    struct Row
    {
        const char *name;
        std::uintptr_t tag;
        std::string data;
        bool accepted;
    };
    // The prefix is 20 bytes long, so the whole link is exactly maxLinkBytes; the row with one
    // more "a" is the first length refused.
    const std::string longest = "nameapp://auth?code=" + std::string(maxLinkBytes - 20, 'a');
    // The tag, the length, the scheme at the very start and the characters must all pass. The
    // embedded zero row gives its length of 11, because the string would otherwise end at the zero
    // and look like a valid link.
    const Row rows[] = {
        {"sign-in link", linkCopyDataTag, "nameapp://auth?code=abc&state=def", true},
        {"scheme in capitals", linkCopyDataTag, "NAMEAPP:x", true},
        {"longest link", linkCopyDataTag, longest, true},
        {"one byte too long", linkCopyDataTag, longest + "a", false},
        {"other scheme", linkCopyDataTag, "https://evil.example/nameapp:", false},
        {"scheme only inside", linkCopyDataTag, " nameapp:x", false},
        {"other tag", linkCopyDataTag + 1, "nameapp:x", false},
        {"empty", linkCopyDataTag, "", false},
        {"line break", linkCopyDataTag, "nameapp:x\r\n--install-helper", false},
        {"embedded zero", linkCopyDataTag, std::string("nameapp:x\0y", 11), false},
        {"invalid UTF-8", linkCopyDataTag, "nameapp:\xC3", false},
    };
    for (const Row &row : rows) {
        // Points into row.data, which lives as long as the table, so no copy is needed.
        const COPYDATASTRUCT copy = copyData(row.tag, row.data);
        const auto link = linkFromCopyData(&copy);
        CHECK_EQUAL(link.has_value(), row.accepted, row.name);
        if (link)
            CHECK_EQUAL(*link, row.data, row.name);
    }
    CHECK(!linkFromCopyData(nullptr).has_value());
    // The first link wins over later ones, other arguments are skipped, and the link comes back in
    // its own spelling although the scheme matches in any case.
    CHECK_EQUAL(linkFromArguments({"--flag", "NameApp://a?b", "nameapp://c"}), std::string("NameApp://a?b"), "first");
    CHECK_EQUAL(linkFromArguments({"https://x"}), std::string(), "none");
}

TEST_CASE(linkIsHandedToTheWindowOfAnotherProcess)
{
    // No window yet: the second start finds nothing and hands nothing over.
    CHECK_EQUAL(runWhilePumping({"--hand-off", "nameapp://early"}), 2ul, "no window");

    // Created only after the first run, which needs to find no window.
    auto window = std::make_unique<ReceivingWindow>();
    CHECK(window->createWindow(hostWindowTitle, {10, 10}, {300, 200}));
    const std::string link = "nameapp://auth?code=c0de&state=s7at3&register=false";
    CHECK_EQUAL(runWhilePumping({"--hand-off", link}), 0ul, "handed over");
    // Exactly one: the link arrived while runWhilePumping dispatched messages, so it is already
    // stored when that call returns.
    CHECK_EQUAL(window->links.size(), std::size_t(1), "received");
    if (!window->links.empty())
        CHECK_EQUAL(window->links.front(), link, "link");
    // Restored (SW_RESTORE shows it) by the second start.
    CHECK(IsWindowVisible(window->handle()));

    // 3 and not 2 shows that the window was found and the link itself was turned down.
    CHECK_EQUAL(runWhilePumping({"--hand-off", "https://evil.example/"}), 3ul, "refused");
    CHECK_EQUAL(window->links.size(), std::size_t(1), "nothing more received");
}

int wmain()
{
    const std::vector<std::string> arguments = processEntryArguments();
    // Must come before runAll: the cases start this same program as their second process, and
    // without this branch the child would run all the cases again and start children of its own.
    if (arguments.size() == 2 && arguments[0] == "--hand-off")
        return handOffRole(arguments[1]);
    return mosswick::win32::test::runAll();
}
