// The Win32 dialog windows: real modal dialogs from the compiled templates,
// their controls reached by id, the message map fed from the controls'
// WM_COMMAND notifications and from WM_PAINT, and message boxes.
#include <memory>
#include <string>
#include <vector>

#include "ui/backend.h"
#include "ui/message_box.h"
#include "ui/win32/win32.h"

namespace ui::win32 {

namespace {

static_assert(kOk == MB_OK && kOkCancel == MB_OKCANCEL && kYesNo == MB_YESNO);
static_assert(kIconError == MB_ICONERROR && kIconQuestion == MB_ICONQUESTION &&
              kIconWarning == MB_ICONWARNING && kIconInformation == MB_ICONINFORMATION);
static_assert(kIdOk == IDOK && kIdCancel == IDCANCEL && kIdYes == IDYES && kIdNo == IDNO);
static_assert(kChecked == BST_CHECKED && kUnchecked == BST_UNCHECKED);

// Class names are short; the longest of the system's fits easily.
constexpr int kClassNameSize = 64;

bool IsClass(const wchar_t* className, const wchar_t* name) {
    return ::CompareStringOrdinal(className, -1, name, -1, TRUE) == CSTR_EQUAL;
}

ControlKind KindOfWindow(HWND window) {
    wchar_t className[kClassNameSize] = {};
    ::GetClassNameW(window, className, kClassNameSize);
    const LONG style = ::GetWindowLongW(window, GWL_STYLE);
    if (IsClass(className, L"Edit"))
        return ControlKind::Edit;
    if (IsClass(className, L"ComboBox"))
        return ControlKind::ComboBox;
    if (IsClass(className, L"Button")) {
        switch (style & BS_TYPEMASK) {
            case BS_CHECKBOX:
            case BS_AUTOCHECKBOX:
            case BS_3STATE:
            case BS_AUTO3STATE:
                return ControlKind::CheckBox;
            case BS_RADIOBUTTON:
            case BS_AUTORADIOBUTTON:
                return ControlKind::RadioButton;
            case BS_GROUPBOX:
                return ControlKind::GroupBox;
            default:
                return ControlKind::PushButton;
        }
    }
    if (IsClass(className, L"Static")) {
        switch (style & SS_TYPEMASK) {
            case SS_ICON:
            case SS_BITMAP:
            case SS_ENHMETAFILE:
                return ControlKind::Picture;
            default:
                return ControlKind::Label;
        }
    }
    return ControlKind::Label;
}

std::string WindowText(HWND window) {
    return Narrow(WideWindowText(window));
}

class Win32Control final : public Control {
public:
    explicit Win32Control(HWND window)
        : window_(window), id_(::GetDlgCtrlID(window)), kind_(KindOfWindow(window)) {}

    HWND Handle() const { return window_; }
    int Id() const override { return id_; }
    ControlKind Kind() const override { return kind_; }

    std::string GetText() const override { return WindowText(window_); }
    void SetText(const std::string& text) override {
        ::SetWindowTextW(window_, Widen(text).c_str());
    }

    bool IsEnabled() const override { return ::IsWindowEnabled(window_) != FALSE; }
    void Enable(bool enabled) override { ::EnableWindow(window_, enabled ? TRUE : FALSE); }

    int GetCheck() const override {
        if (!IsCheckable())
            return kUnchecked;
        return static_cast<int>(Send(BM_GETCHECK, 0, 0));
    }
    void SetCheck(int state) override {
        if (IsCheckable())
            Send(BM_SETCHECK, static_cast<WPARAM>(state), 0);
    }

    int AddString(const std::string& text) override {
        if (kind_ != ControlKind::ComboBox)
            return -1;
        const std::wstring wide = Widen(text);
        const LRESULT index = Send(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(wide.c_str()));
        return index >= 0 ? static_cast<int>(index) : -1;
    }
    int GetCount() const override {
        if (kind_ != ControlKind::ComboBox)
            return 0;
        const LRESULT count = Send(CB_GETCOUNT, 0, 0);
        return count > 0 ? static_cast<int>(count) : 0;
    }
    std::string GetItemText(int index) const override {
        if (!InRange(index))
            return {};
        const LRESULT length = Send(CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0);
        if (length <= 0)
            return {};
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        const LRESULT got =
            Send(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return Narrow(text);
    }
    bool SetItemData(int index, void* data) override {
        if (!InRange(index))
            return false;
        return Send(CB_SETITEMDATA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(data)) !=
               CB_ERR;
    }
    void* GetItemData(int index) const override {
        if (!InRange(index))
            return nullptr;
        return reinterpret_cast<void*>(Send(CB_GETITEMDATA, static_cast<WPARAM>(index), 0));
    }
    int GetCurSel() const override {
        if (kind_ != ControlKind::ComboBox)
            return -1;
        const LRESULT selected = Send(CB_GETCURSEL, 0, 0);
        return selected >= 0 ? static_cast<int>(selected) : -1;
    }
    bool SetCurSel(int index) override {
        if (kind_ != ControlKind::ComboBox)
            return false;
        // An index the list does not have clears the selection, as -1 does.
        return Send(CB_SETCURSEL, static_cast<WPARAM>(index), 0) != CB_ERR && index >= 0;
    }

    void SetBitmap(const Bitmap* bitmap) override {
        if (kind_ != ControlKind::Picture)
            return;
        shown_ = bitmap;
        // Every paint sets the arrows again; only a change reaches the control.
        HBITMAP image = HandleOf(bitmap);
        if (image == shownImage_)
            return;
        shownImage_ = image;
        // What the control held before (the template's own image) stays the
        // control's.
        Send(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    }
    const Bitmap* GetBitmap() const override { return shown_; }

    bool TakesFocus() const {
        return ui::detail::KindTakesFocus(kind_) && ::IsWindowEnabled(window_) != FALSE &&
               ::IsWindowVisible(window_) != FALSE;
    }

private:
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) const {
        return ::SendMessageW(window_, message, wParam, lParam);
    }
    bool IsCheckable() const {
        return kind_ == ControlKind::CheckBox || kind_ == ControlKind::RadioButton;
    }
    bool InRange(int index) const { return index >= 0 && index < GetCount(); }

    HWND window_;
    int id_;
    ControlKind kind_;
    const Bitmap* shown_ = nullptr;
    HBITMAP shownImage_ = nullptr;
};

class Window final : public ui::detail::DialogWindow {
public:
    Window(Dialog& dialog, HWND owner) : dialog_(dialog), owner_(owner) {}
    ~Window() override { Destroy(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Creates the window, hidden, with the template's controls; the dialog's
    // own start (OnInitDialog) comes after.
    bool Create(HMODULE from, int templateId) {
        ::CreateDialogParamW(from, ResourceName(templateId), owner_, &Window::Procedure,
                             reinterpret_cast<LPARAM>(this));
        if (window_ == nullptr)
            return false;
        for (HWND child = ::GetWindow(window_, GW_CHILD); child != nullptr;
             child = ::GetWindow(child, GW_HWNDNEXT))
            controls_.push_back(std::make_unique<Win32Control>(child));
        return true;
    }

    Control* Item(int id) override { return Find(id); }

    void Show(bool focusFirst) override {
        ::ShowWindow(window_, SW_SHOWNORMAL);
        // Modal: the owner takes no input while the dialog is open. Disabled
        // only once the dialog has taken the activation from it: disabling
        // the active window first leaves the dialog's caption drawn inactive
        // under Wine.
        if (owner_ != nullptr && ::IsWindowEnabled(owner_) != FALSE) {
            ::EnableWindow(owner_, FALSE);
            ownerDisabled_ = true;
        }
        if (focusFirst) {
            HWND first = ::GetNextDlgTabItem(window_, nullptr, FALSE);
            if (first != nullptr)
                ::SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
        }
    }

    void RunModal() override {
        MSG message;
        while (!Ended(dialog_)) {
            const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
            if (got == 0) {
                // The program is quitting: the dialog ends as cancelled and the
                // quit goes on to the loop outside.
                ::PostQuitMessage(static_cast<int>(message.wParam));
                dialog_.EndDialog(kIdCancel);
                break;
            }
            if (got == -1) {
                dialog_.EndDialog(kIdCancel);
                break;
            }
            if (window_ == nullptr || ::IsDialogMessageW(window_, &message) == FALSE) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
            }
        }
    }

    void Destroy() override {
        if (window_ == nullptr)
            return;
        HWND window = window_;
        // Hidden first and the owner enabled again, so that the activation
        // goes back to the owner rather than to another program.
        ::SetWindowPos(window, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOZORDER);
        if (ownerDisabled_) {
            ::EnableWindow(owner_, TRUE);
            ownerDisabled_ = false;
        }
        if (owner_ != nullptr)
            ::SetActiveWindow(owner_);
        ::DestroyWindow(window);
        window_ = nullptr;
        controls_.clear();
    }

    bool IsVisible() const override {
        return window_ != nullptr && ::IsWindowVisible(window_) != FALSE;
    }
    HWND Handle() const override { return window_; }

    void SetFocus(int id) override {
        const Win32Control* control = Find(id);
        if (control == nullptr || !control->TakesFocus())
            return;
        // As the dialog manager moves it: an edit's text is selected.
        ::SendMessageW(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control->Handle()), TRUE);
    }

    std::string Caption() const override {
        return window_ != nullptr ? WindowText(window_) : std::string();
    }

    void BeginPaint() override {
        if (painting_ || window_ == nullptr)
            return;
        ::BeginPaint(window_, &paint_);
        painting_ = true;
        paintedByHandler_ = true;
    }
    void EndPaint() override {
        if (!painting_)
            return;
        ::EndPaint(window_, &paint_);
        painting_ = false;
    }

private:
    static INT_PTR CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            auto* window = reinterpret_cast<Window*>(lParam);
            ::SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
            window->window_ = hwnd;
            // No focus yet: the framework places it once the dialog has started.
            return FALSE;
        }
        auto* window = reinterpret_cast<Window*>(::GetWindowLongPtrW(hwnd, DWLP_USER));
        if (window == nullptr)
            return FALSE;
        if (message == WM_NCDESTROY) {
            ::SetWindowLongPtrW(hwnd, DWLP_USER, 0);
            window->window_ = nullptr;
            window->controls_.clear();
            // Destroyed from outside: the modal loop must not wait for it.
            window->dialog_.EndDialog(kIdCancel);
            return FALSE;
        }
        return window->OnMessage(message, wParam, lParam);
    }

    INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
        switch (message) {
            case WM_COMMAND: {
                const int id = LOWORD(wParam);
                Notification code = Notification::Clicked;
                if (!Translate(reinterpret_cast<HWND>(lParam), HIWORD(wParam), code))
                    return FALSE;
                DeliverToDialog(id, code);
                return TRUE;
            }
            case WM_PAINT: {
                paintedByHandler_ = false;
                DeliverToDialog(kDialogItself, Notification::Paint);
                EndPaint();
                // A dialog without a paint handler is painted as usual.
                return paintedByHandler_ ? TRUE : FALSE;
            }
            default:
                return FALSE;
        }
    }

    // The notification of a WM_COMMAND by the kind of control it came from;
    // false for those the message map has no name for.
    bool Translate(HWND source, unsigned code, Notification& notification) const {
        // A menu command or an accelerator, such as Enter or Escape in a
        // dialog without that button.
        if (source == nullptr) {
            notification = Notification::Clicked;
            return true;
        }
        const Win32Control* control = FindByHandle(source);
        const ControlKind kind = control != nullptr ? control->Kind() : KindOfWindow(source);
        switch (kind) {
            case ControlKind::Edit:
                return Pick(code,
                            {{EN_UPDATE, Notification::Update},
                             {EN_KILLFOCUS, Notification::KillFocus},
                             {EN_SETFOCUS, Notification::SetFocus}},
                            notification);
            case ControlKind::ComboBox:
                return Pick(code,
                            {{CBN_SELCHANGE, Notification::SelChange},
                             {CBN_KILLFOCUS, Notification::KillFocus},
                             {CBN_SETFOCUS, Notification::SetFocus}},
                            notification);
            case ControlKind::PushButton:
            case ControlKind::CheckBox:
            case ControlKind::RadioButton:
            case ControlKind::GroupBox:
                return Pick(code,
                            {{BN_CLICKED, Notification::Clicked},
                             {BN_KILLFOCUS, Notification::KillFocus},
                             {BN_SETFOCUS, Notification::SetFocus}},
                            notification);
            default:
                return false;
        }
    }

    struct CodeName {
        unsigned code;
        Notification notification;
    };
    static bool Pick(unsigned code, std::initializer_list<CodeName> names,
                     Notification& notification) {
        for (const CodeName& name : names) {
            if (name.code == code) {
                notification = name.notification;
                return true;
            }
        }
        return false;
    }

    void DeliverToDialog(int id, Notification code) {
        Deliver(dialog_, id, code);
        // A handler that ended the dialog may have run inside another loop
        // (a message box's): wake the modal loop so that it sees the end.
        if (Ended(dialog_) && !woken_ && window_ != nullptr) {
            woken_ = true;
            ::PostMessageW(window_, WM_NULL, 0, 0);
        }
    }

    Win32Control* Find(int id) const {
        if (id == -1)
            return nullptr;
        for (const auto& control : controls_)
            if (control->Id() == id)
                return control.get();
        return nullptr;
    }

    const Win32Control* FindByHandle(HWND handle) const {
        for (const auto& control : controls_)
            if (control->Handle() == handle)
                return control.get();
        return nullptr;
    }

    Dialog& dialog_;
    HWND owner_;
    HWND window_ = nullptr;
    std::vector<std::unique_ptr<Win32Control>> controls_;
    bool ownerDisabled_ = false;
    bool woken_ = false;
    bool painting_ = false;
    bool paintedByHandler_ = false;
    PAINTSTRUCT paint_{};
};

}  // namespace

}  // namespace ui::win32

namespace ui::detail {

std::unique_ptr<DialogWindow> CreateDialogWindow(Dialog& dialog, int templateId, DialogWindow*,
                                                 HWND parentWindow) {
    HMODULE from = win32::FindDialogTemplate(templateId);
    if (from == nullptr)
        return nullptr;
    // A handle that names no window (a host without one) leaves the dialog
    // without owner rather than failing it.
    HWND owner = parentWindow != nullptr && ::IsWindow(parentWindow) ? parentWindow : nullptr;
    auto window = std::make_unique<win32::Window>(dialog, owner);
    if (!window->Create(from, templateId))
        return nullptr;
    return window;
}

int ShowMessageBox(Dialog* owner, const std::string& text, const std::string& caption,
                   unsigned flags, int /*textId*/) {
    HWND window = owner != nullptr ? owner->GetSafeHwnd() : nullptr;
    return ::MessageBoxW(window, win32::Widen(text).c_str(), win32::Widen(caption).c_str(), flags);
}

}  // namespace ui::detail
