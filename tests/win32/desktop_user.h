// A person at the Windows desktop, played from a thread of its own: finds
// the program's dialogs and message boxes by caption and works them with
// window messages, which the system hands to the dialog's own thread just
// as it hands over the keyboard and the mouse.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/wide_text.h"

namespace desktop {

struct MessageBoxSeen {
    HWND window = nullptr;
    HWND owner = nullptr;  // null for a box without owner
    std::string caption;
    std::string text;
    HICON icon = nullptr;
};

// The system's icon that a message box shows for MB_ICONERROR and the like.
HICON SystemIcon(LPCSTR id);

// Texts as UTF-8, the way the framework and the tests spell them.
using ui::win32::Narrow;
using ui::win32::Widen;

class User {
public:
    // `uiThread` is the thread whose windows the user works: the host's.
    explicit User(DWORD uiThread);
    // Waits for the messages still on their way.
    ~User();
    User(const User&) = delete;
    User& operator=(const User&) = delete;

    // The visible dialog with that caption that is not a message box,
    // waited for; null (and a test failure) when none comes.
    HWND WaitForDialog(const std::string& caption);
    // The message box with that caption, waited for.
    MessageBoxSeen WaitForMessageBox(const std::string& caption);
    // Presses a message box's button, then waits as Settle does.
    void Answer(const MessageBoxSeen& box, int button = IDOK);

    // Clicks into the edit and types over its text, one key at a time.
    void TypeText(HWND dialog, int id, const std::string& text);
    // Gives the control the keyboard focus, as the dialog manager does.
    void FocusOn(HWND dialog, int id);
    // The next control in tab order.
    void PressTab(HWND dialog);
    // A mouse click: the control takes the focus first, then clicks.
    void Click(HWND dialog, int id);
    // Opens nothing: steps through the drop-down list with the arrow keys to entry `index`.
    void SelectItem(HWND dialog, int id, int index);
    // A key pressed and released in the window that has the focus. It goes
    // through the dialog's own message loop, so nothing tells when it has
    // been handled: for keys that close a window.
    void PressKey(WORD virtualKey);
    // The close box of the window's title bar.
    void CloseWindow(HWND window);

    std::string Text(HWND dialog, int id) const;
    bool IsEnabled(HWND dialog, int id) const;
    int Check(HWND dialog, int id) const;
    // The control of the user-interface thread that has the keyboard focus.
    HWND Focus() const;
    // The bitmap a picture control shows.
    HBITMAP Picture(HWND dialog, int id) const;

    // Waits until each message sent has been handled or waits itself for
    // the user in a window that came up after it was sent (a handler opened
    // a box or a dialog).
    bool Settle();

    // Answers every message box and cancels every dialog of the thread
    // until `done` is set: for a script that stopped halfway.
    void CloseEverything(const std::atomic<bool>& done);

    static constexpr std::chrono::milliseconds kPatience{10000};

private:
    // Sends from a thread of its own, since the handler may open a modal box
    // and only return when the user has answered it.
    void Act(std::function<void()> send);
    std::vector<HWND> VisibleWindows() const;
    bool WaitUntil(const std::function<bool()>& condition, const std::string& what) const;
    bool Settled() const;

    DWORD uiThread_;
    struct Pending {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
        std::vector<HWND> windowsBefore;
    };
    std::vector<Pending> pending_;
};

// Whether a window is a message box (a dialog with the system's icon and
// text statics) rather than one of the program's dialogs.
bool IsMessageBox(HWND window);

}  // namespace desktop
