// Reader of resource scripts (.rc): the string table, dialog templates and
// bitmap entries, as the headless user interface builds its dialogs from
// them. It reads the same script the Windows resource compiler compiles.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ui::rc {

// The Win32 style bits the scripts use, with their Win32 values.
namespace style {
inline constexpr std::uint32_t kPopup = 0x80000000u;       // WS_POPUP
inline constexpr std::uint32_t kChild = 0x40000000u;       // WS_CHILD
inline constexpr std::uint32_t kVisible = 0x10000000u;     // WS_VISIBLE
inline constexpr std::uint32_t kDisabled = 0x08000000u;    // WS_DISABLED
inline constexpr std::uint32_t kCaption = 0x00C00000u;     // WS_CAPTION
inline constexpr std::uint32_t kBorder = 0x00800000u;      // WS_BORDER
inline constexpr std::uint32_t kVScroll = 0x00200000u;     // WS_VSCROLL
inline constexpr std::uint32_t kSysMenu = 0x00080000u;     // WS_SYSMENU
inline constexpr std::uint32_t kGroup = 0x00020000u;       // WS_GROUP
inline constexpr std::uint32_t kTabStop = 0x00010000u;     // WS_TABSTOP
inline constexpr std::uint32_t kModalFrame = 0x00000080u;  // DS_MODALFRAME
inline constexpr std::uint32_t kSetFont = 0x00000040u;     // DS_SETFONT
inline constexpr std::uint32_t kEditLeft = 0x0000u;        // ES_LEFT
inline constexpr std::uint32_t kEditRight = 0x0002u;       // ES_RIGHT
inline constexpr std::uint32_t kEditAutoHScroll = 0x0080u; // ES_AUTOHSCROLL
inline constexpr std::uint32_t kButtonTypeMask = 0x000Fu;
inline constexpr std::uint32_t kPushButton = 0x0000u;      // BS_PUSHBUTTON
inline constexpr std::uint32_t kDefPushButton = 0x0001u;   // BS_DEFPUSHBUTTON
inline constexpr std::uint32_t kCheckBox = 0x0002u;        // BS_CHECKBOX
inline constexpr std::uint32_t kAutoCheckBox = 0x0003u;    // BS_AUTOCHECKBOX
inline constexpr std::uint32_t kRadioButton = 0x0004u;     // BS_RADIOBUTTON
inline constexpr std::uint32_t kGroupBox = 0x0007u;        // BS_GROUPBOX
inline constexpr std::uint32_t kAutoRadioButton = 0x0009u; // BS_AUTORADIOBUTTON
inline constexpr std::uint32_t kButtonMultiLine = 0x2000u; // BS_MULTILINE
inline constexpr std::uint32_t kStaticTypeMask = 0x001Fu;
inline constexpr std::uint32_t kStaticLeft = 0x0000u;      // SS_LEFT
inline constexpr std::uint32_t kStaticBitmap = 0x000Eu;    // SS_BITMAP
inline constexpr std::uint32_t kRealSizeImage = 0x0800u;   // SS_REALSIZEIMAGE
inline constexpr std::uint32_t kComboTypeMask = 0x0003u;
inline constexpr std::uint32_t kDropDownList = 0x0003u;    // CBS_DROPDOWNLIST
inline constexpr std::uint32_t kComboSort = 0x0100u;       // CBS_SORT
inline constexpr std::uint32_t kExTransparent = 0x00000020u;  // WS_EX_TRANSPARENT
}  // namespace style

enum class ControlKind {
    Edit,
    PushButton,     // includes the default push button; see `style`
    CheckBox,
    RadioButton,
    GroupBox,
    Label,          // static text
    Picture,        // static bitmap
    ComboBox,
};

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct ControlTemplate {
    ControlKind kind = ControlKind::Label;
    int id = -1;             // -1 for IDC_STATIC
    std::string text;        // UTF-8; empty for edits, lists and pictures
    int bitmapId = 0;        // pictures: the bitmap resource shown at start
    Rect rect;               // dialog units
    std::uint32_t style = 0; // with the defaults the resource compiler adds
    std::uint32_t exStyle = 0;
};

struct DialogTemplate {
    int id = 0;
    std::string caption;
    std::string fontName;
    int fontSize = 0;
    Rect rect;
    std::uint32_t style = 0;
    std::vector<ControlTemplate> controls;  // template order = tab order
};

struct Script {
    std::map<int, std::string> strings;          // string table
    std::map<int, DialogTemplate> dialogs;
    std::map<int, std::string> bitmaps;          // id -> file named in the script
    std::map<std::string, std::int64_t> defines; // every #define with a value
};

// Text of a quoted #include, or nothing when there is no such file.
using IncludeResolver = std::function<std::optional<std::string>(std::string_view name)>;

// Parses a script. Returns nothing and sets `error` ("line N: what") when the
// script uses anything this reader does not understand.
std::optional<Script> ParseScript(std::string_view text, const IncludeResolver& resolveInclude,
                                  std::string& error);

}  // namespace ui::rc
