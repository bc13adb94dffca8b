// The headless backend's user: tests and host programs queue what a person
// would do (type, tab, click, press Enter or Escape, pick a list entry,
// answer a message box) and the modal loops play it. Every message box and
// every dialog's last look are recorded.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ui/control.h"
#include "ui/dialog.h"
#include "ui/uiapi.h"

namespace ui::headless {

// --- The script --------------------------------------------------------

// Clicks into `id` and types `text` over what it holds, one character at a
// time, as a person who selects the field's text and types does.
UI_API void TypeText(int id, const std::string& text);
// Clicks into a control, giving it the focus, without typing.
UI_API void FocusOn(int id);
// Moves the focus to the next control in tab order.
UI_API void PressTab();
// Clicks a button, check box or radio button: it takes the focus first.
UI_API void Click(int id);
// Clicks a check box only when it is not already in that state.
UI_API void SetCheck(int id, bool checked);
// The default button, or the push button that has the focus.
UI_API void PressEnter();
UI_API void PressEscape();
// The close box of the window's title bar.
UI_API void CloseWindow();
// Opens a drop-down list and picks entry `index`.
UI_API void SelectItem(int id, int index);
// Picks the entry that reads exactly `text`.
UI_API void SelectItem(int id, const std::string& text);
// Answers the message box shown next with that button (kIdOk, ...). A box
// with no answer queued takes its first button.
UI_API void AnswerMessageBox(int button);

struct ControlView {
    int id = 0;
    ControlKind kind = ControlKind::Label;
    std::string text;
    bool enabled = true;
    int check = 0;
    std::vector<std::string> items;
    std::vector<void*> itemData;
    int selected = -1;
    int bitmapId = 0;  // the bitmap a picture shows, 0 for none
};

struct UI_API DialogView {
    int templateId = 0;
    std::string caption;
    HWND handle = nullptr;
    HWND owner = nullptr;
    int focus = 0;  // id of the control with the focus, 0 for none
    std::vector<ControlView> controls;
    // What the dialog tells about its record (Dialog::Dump).
    std::vector<std::pair<std::string, DumpValue>> dump;

    // The control with that id; throws std::out_of_range when there is none.
    const ControlView& operator[](int id) const;
};

// Runs `look` on the dialog that is active when the step comes up.
UI_API void Inspect(std::function<void(const DialogView&)> look);

UI_API std::size_t PendingSteps();

// --- What happened -------------------------------------------------------

struct UI_API MessageBoxRecord {
    std::string text;
    std::string caption;
    unsigned flags = 0;
    int textId = 0;        // the string id the text was made from; 0 for none
    HWND owner = nullptr;  // null for a box without owner
    int answer = 0;

    unsigned Icon() const;
};

UI_API std::vector<MessageBoxRecord> MessageBoxes();
// The last look of every dialog that has closed, oldest first.
UI_API std::vector<DialogView> ClosedDialogs();
// Steps that could not be done as written (a disabled control clicked, an
// answer without a message box, ...), each as a sentence.
UI_API std::vector<std::string> StepProblems();
// How often the program loaded bitmap `id`, and how many bitmaps live now.
UI_API std::size_t BitmapLoads(int id);
UI_API std::size_t LiveBitmaps();

// Forgets the script and every record.
UI_API void Reset();

// --- The host's loader ---------------------------------------------------

// From now on a library asked for at the full path `asked` is loaded from
// `file` instead, and not at all when `file` is empty: how a host program
// chooses which language library its plug-in finds beside itself. Reset
// leaves it in place.
UI_API void PlaceLibrary(const std::string& asked, const std::string& file);

// What makes the library at `path` unsafe to hand to the dynamic loader (a
// file cut short: a segment or section past its end, headers missing), ""
// when nothing does or the file cannot be opened. The loader above refuses
// such a library as one that does not load.
UI_API std::string LibraryDamage(const std::string& path);

}  // namespace ui::headless
