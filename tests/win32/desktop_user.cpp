/*
 * Plays the user's side of a test against the windows of another thread. The lookups poll that
 * thread's visible windows until a caption matches or the patience runs out. Most input goes
 * through Act, which notes the visible windows, sends the message from a new thread and then waits
 * in Settle until the send has returned or a new window has come up. PressKey and CloseWindow post
 * their messages instead and wait for nothing. Missing controls and expired waits are recorded as
 * test failures, and the script runs on.
 */
#include "desktop_user.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace desktop {

namespace {

using ui::win32::WideWindowText;

// Where a message box keeps its text, on Windows and under Wine alike.
constexpr int kMessageBoxTextId = 0xFFFF;
// A longer class name is cut to fit, which does no harm: names are only compared with two much
// shorter ones.
constexpr int kClassNameSize = 64;
constexpr std::chrono::milliseconds kPoll{5};
// A script that stopped halfway leaves the program this long to finish on
// its own before its windows are closed for it.
constexpr std::chrono::milliseconds kGrace{2000};

std::wstring ClassName(HWND window) {
    wchar_t name[kClassNameSize] = {};
    ::GetClassNameW(window, name, kClassNameSize);
    return name;
}

// Message boxes have this system dialog class too, so telling them apart takes IsMessageBox as
// well.
bool IsDialogClass(HWND window) {
    return ClassName(window) == L"#32770";
}

// Records a failure but still returns null, so callers check the result before they send anything
// to it.
HWND Control(HWND dialog, int id) {
    HWND control = ::GetDlgItem(dialog, id);
    EXPECT_NE(control, nullptr) << "no control " << id;
    return control;
}

}  // namespace

HICON SystemIcon(LPCSTR id) {
    return ::LoadIconA(nullptr, id);
}

bool IsMessageBox(HWND window) {
    if (!IsDialogClass(window))
        return false;
    // The program's dialogs show bitmaps, never the system's icons.
    for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        // The low bits hold the static's type as a number, not as flags. SS_SIMPLE (0x0B) contains
        // the bits of SS_ICON (0x03), so the whole masked value has to be compared.
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        if (ClassName(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON)
            return true;
    }
    return false;
}

User::User(DWORD uiThread) : uiThread_(uiThread) {}

// Destroying a thread that is still joinable would end the process. The join lasts as long as the
// handler does, so a box that is still open must be closed first, for instance by CloseEverything.
User::~User() {
    for (Pending& pending : pending_)
        pending.thread.join();
}

// Lists top-level windows only; controls are reached through their dialog. The callback captures
// nothing, so the vector travels through the LPARAM.
std::vector<HWND> User::VisibleWindows() const {
    std::vector<HWND> windows;
    ::EnumThreadWindows(
        uiThread_,
        [](HWND window, LPARAM list) -> BOOL {
            if (::IsWindowVisible(window) != FALSE)
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The condition is tested before the clock, so it gets at least one try and one more after the
// last sleep. A timeout adds a failure and returns false without stopping the test.
bool User::WaitUntil(const std::function<bool()>& condition, const std::string& what) const {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "waited in vain for " << what;
            return false;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// A step counts as settled once its send has returned or a window exists that was not there before
// it. With {A} before and a handler that opens box B, {A, B} settles it. When B closes, the same
// entry is unsettled again until its handler returns or opens another window; this is how Answer
// also waits for the code behind the box.
bool User::Settled() const {
    const std::vector<HWND> now = VisibleWindows();
    return std::all_of(pending_.begin(), pending_.end(), [&](const Pending& pending) {
        if (pending.done->load())
            return true;
        for (HWND window : now)
            if (std::find(pending.windowsBefore.begin(), pending.windowsBefore.end(), window) ==
                pending.windowsBefore.end())
                return true;
        return false;
    });
}

void User::Act(std::function<void()> send) {
    // Threads whose message has been handled are done with.
    for (auto it = pending_.begin(); it != pending_.end();) {
        // The flag is set as the thread's last act, so this join is brief. It must come before the
        // erase, which destroys the thread object.
        if (it->done->load()) {
            it->thread.join();
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
    // Shared by the thread and its entry, because the entry moves when the vector grows or an
    // earlier one is erased.
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Taken before the thread starts; otherwise a window the handler opens quickly could count as
    // an old one and Settle would wait for it in vain.
    std::vector<HWND> before = VisibleWindows();
    pending_.push_back(Pending{std::thread([send = std::move(send), done] {
                                   send();
                                   done->store(true);
                               }),
                               done, std::move(before)});
    Settle();
}

bool User::Settle() {
    return WaitUntil([this] { return Settled(); }, "the program to handle the last step");
}

HWND User::WaitForDialog(const std::string& caption) {
    const std::wstring wanted = Widen(caption);
    HWND found = nullptr;
    WaitUntil(
        [&] {
            for (HWND window : VisibleWindows()) {
                if (IsDialogClass(window) && !IsMessageBox(window) &&
                    WideWindowText(window) == wanted) {
                    found = window;
                    return true;
                }
            }
            return false;
        },
        "the dialog \"" + caption + "\"");
    return found;
}

MessageBoxSeen User::WaitForMessageBox(const std::string& caption) {
    const std::wstring wanted = Widen(caption);
    MessageBoxSeen seen;
    WaitUntil(
        [&] {
            for (HWND window : VisibleWindows()) {
                if (IsMessageBox(window) && WideWindowText(window) == wanted) {
                    seen.window = window;
                    return true;
                }
            }
            return false;
        },
        "the message box \"" + caption + "\"");
    // After a timeout the record stays empty, and Answer does nothing with a null window.
    if (seen.window == nullptr)
        return seen;
    seen.caption = caption;
    seen.owner = ::GetWindow(seen.window, GW_OWNER);
    seen.text = Narrow(WideWindowText(::GetDlgItem(seen.window, kMessageBoxTextId)));
    for (HWND child = ::GetWindow(seen.window, GW_CHILD); child != nullptr;
         child = ::GetWindow(child, GW_HWNDNEXT)) {
        const LONG style = ::GetWindowLongW(child, GWL_STYLE);
        if (ClassName(child) == L"Static" && (style & SS_TYPEMASK) == SS_ICON)
            seen.icon = reinterpret_cast<HICON>(::SendMessageW(child, STM_GETICON, 0, 0));
    }
    return seen;
}

void User::Answer(const MessageBoxSeen& box, int button) {
    if (box.window == nullptr)
        return;
    HWND control = Control(box.window, button);
    if (control == nullptr)
        return;
    // What opened the box goes on once the box has closed.
    Act([control] { ::SendMessageW(control, BM_CLICK, 0, 0); });
}

void User::FocusOn(HWND dialog, int id) {
    HWND control = Control(dialog, id);
    if (control == nullptr)
        return;
    // On the dialog's thread, as the dialog manager moves it: the control
    // that had the focus hears of its loss before this one hears of its gain.
    Act([dialog, control] {
        ::SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE);
    });
}

void User::PressTab(HWND dialog) {
    // With FALSE as the last argument the first one is a direction, 0 meaning the next control;
    // FocusOn passes TRUE to give a handle instead.
    Act([dialog] { ::SendMessageW(dialog, WM_NEXTDLGCTL, 0, FALSE); });
}

void User::TypeText(HWND dialog, int id, const std::string& text) {
    HWND edit = Control(dialog, id);
    if (edit == nullptr)
        return;
    FocusOn(dialog, id);
    // Typing over the whole text: each key is one change of the edit.
    Act([edit] { ::SendMessageW(edit, EM_SETSEL, 0, -1); });
    const std::wstring keys = Widen(text);
    // With no key to replace the selection, a backspace deletes it. For "12" the 1 replaces the
    // old text and the 2 is added after it.
    if (keys.empty())
        Act([edit] { ::SendMessageW(edit, WM_CHAR, VK_BACK, 1); });
    for (wchar_t key : keys)
        Act([edit, key] { ::SendMessageW(edit, WM_CHAR, static_cast<WPARAM>(key), 1); });
}

void User::Click(HWND dialog, int id) {
    HWND button = Control(dialog, id);
    if (button == nullptr)
        return;
    EXPECT_TRUE(::IsWindowEnabled(button)) << "clicked the disabled control " << id;
    // A click presses and releases the mouse button over the control; the
    // control takes the focus on the press.
    Act([button] { ::SendMessageW(button, BM_CLICK, 0, 0); });
}

void User::SelectItem(HWND dialog, int id, int index) {
    HWND list = Control(dialog, id);
    if (list == nullptr)
        return;
    FocusOn(dialog, id);
    const auto key = [list](WPARAM virtualKey) {
        ::SendMessageW(list, WM_KEYDOWN, virtualKey, 0);
        ::SendMessageW(list, WM_KEYUP, virtualKey, 0);
    };
    // Home gives a known start whatever was selected: index 2 is Home, Down, Down, and index 0 is
    // Home alone. Entries passed on the way are selected in turn, so the dialog can hear of them
    // too.
    Act([key] { key(VK_HOME); });
    for (int n = 0; n < index; ++n)
        Act([key] { key(VK_DOWN); });
}

void User::PressKey(WORD virtualKey) {
    HWND target = Focus();
    ASSERT_NE(target, nullptr) << "no window has the focus";
    ::PostMessageW(target, WM_KEYDOWN, virtualKey, 1);
    ::PostMessageW(target, WM_KEYUP, virtualKey, 1);
}

// Posted, so it leaves no pending entry and Settle does not wait for it.
void User::CloseWindow(HWND window) {
    ::PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
}

std::string User::Text(HWND dialog, int id) const {
    HWND control = Control(dialog, id);
    return control != nullptr ? Narrow(WideWindowText(control)) : std::string();
}

bool User::IsEnabled(HWND dialog, int id) const {
    HWND control = Control(dialog, id);
    return control != nullptr && ::IsWindowEnabled(control) != FALSE;
}

// Returns -1 for a missing control, which no check state uses.
int User::Check(HWND dialog, int id) const {
    HWND control = Control(dialog, id);
    return control != nullptr ? static_cast<int>(::SendMessageW(control, BM_GETCHECK, 0, 0)) : -1;
}

// GetFocus would only see the calling thread's own input state, so the user-interface thread is
// asked for by id. The call needs cbSize filled in.
HWND User::Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (::GetGUIThreadInfo(uiThread_, &info) == FALSE)
        return nullptr;
    return info.hwndFocus;
}

HBITMAP User::Picture(HWND dialog, int id) const {
    HWND control = Control(dialog, id);
    if (control == nullptr)
        return nullptr;
    return reinterpret_cast<HBITMAP>(::SendMessageW(control, STM_GETIMAGE, IMAGE_BITMAP, 0));
}

void User::CloseEverything(const std::atomic<bool>& done) {
    const auto graceEnd = std::chrono::steady_clock::now() + kGrace;
    while (!done && std::chrono::steady_clock::now() < graceEnd)
        std::this_thread::sleep_for(kPoll);
    if (done)
        return;
    ADD_FAILURE() << "the command was still running when the user was done";
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        // Listed afresh on each pass, since closing one window can uncover or open another.
        // Message boxes are tested first because they are of the dialog class too. Posting keeps
        // this thread from blocking in a handler.
        for (HWND window : VisibleWindows()) {
            if (IsMessageBox(window))
                ::PostMessageW(window, WM_COMMAND, IDOK, 0);
            else if (IsDialogClass(window))
                ::PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
        }
        std::this_thread::sleep_for(kGrace / 10);
    }
}

}  // namespace desktop
