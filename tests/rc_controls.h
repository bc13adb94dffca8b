// The controls that the plug-in's own dialog templates must hold, every
// field of each, in template order.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "ui/headless/rc_script.h"

namespace rc_controls {

using ui::rc::ControlKind;
using ui::rc::Rect;
namespace st = ui::rc::style;

// The rows are filled by position, so changing the order of these members means changing every row
// in both tables.
struct ControlRow {
    // Controls without an id of their own all share kStatic, so the id cannot single them out;
    // their place in the table does.
    int id;
    ControlKind kind;
    // The view does not own its characters. The rows give it string literals, which live as long
    // as the program; a temporary std::string would leave it dangling.
    std::string_view text;
    // Only the Picture rows name a bitmap; the others hold kNoBitmap.
    int bitmapId;
    // Left, top, width and height, not two corners: in {80, 18, 64, 14} a right edge at 64 would
    // lie left of the left edge at 80. The edit below it starts at 36, which leaves a gap of 36 -
    // (18 + 14) = 4.
    Rect rect;
    std::uint32_t style;  // every bit, the resource compiler's defaults included
    std::uint32_t exStyle;
};

// Every style below builds on these two bits, so a change here changes what is expected of all
// controls in both dialogs.
constexpr std::uint32_t kShown = st::kChild | st::kVisible;
// Rows for edits that start out disabled or begin a group add that bit themselves. Edit 1034 does
// not use this style, because it is aligned left and is no tab stop.
constexpr std::uint32_t kNumberEdit =
    kShown | st::kBorder | st::kTabStop | st::kEditRight | st::kEditAutoHScroll;
// The user cannot type here because the control is disabled, not because of a read-only edit
// style. It also lacks the tab stop and the automatic scrolling of kNumberEdit.
constexpr std::uint32_t kReadOnlyNumberEdit = kShown | st::kBorder | st::kEditRight | st::kDisabled;
// In Windows' button styles the low bits hold one type number, not separate flags, so a style may
// name just one type. That is why the OK rows spell out their style with kDefPushButton and do not
// add it to this one.
constexpr std::uint32_t kButton = kShown | st::kTabStop | st::kPushButton;
constexpr std::uint32_t kCheck = kShown | st::kTabStop | st::kAutoCheckBox;
// There is no group bit here, which keeps "bottom" and "top" in one group. It begins at the group
// box "attached model at" before them and ends at edit 1013 after them, as both carry kGroup.
// Moving either row, or dropping its bit, would change which controls the arrow keys join.
constexpr std::uint32_t kRadio = kShown | st::kAutoRadioButton;
// A group box does not start a group by itself; the one row that must, "attached model at", adds
// kGroup.
constexpr std::uint32_t kGroupBox = kShown | st::kGroupBox;
constexpr std::uint32_t kLabel = kShown | st::kGroup | st::kStaticLeft;  // LTEXT starts a group
// The two pictures beside the radio buttons add kRealSizeImage, while those showing bitmap 1009
// use this style alone.
constexpr std::uint32_t kBitmap = kShown | st::kStaticBitmap;
constexpr int kNoBitmap = 0;
constexpr int kStatic = -1;

// Template order is tab order, so the order is part of what is checked.
const std::vector<ControlRow> kSettingsControls = {
    {1000, ControlKind::Edit, "", kNoBitmap, {80, 18, 64, 14}, kNumberEdit, 0},
    {1002, ControlKind::Edit, "", kNoBitmap, {80, 36, 64, 14}, kNumberEdit, 0},
    {1001, ControlKind::Edit, "", kNoBitmap, {80, 54, 64, 14}, kNumberEdit, 0},
    {1003, ControlKind::Edit, "", kNoBitmap, {80, 72, 64, 14}, kNumberEdit, 0},
    {1007, ControlKind::Edit, "", kNoBitmap, {80, 90, 64, 14}, kNumberEdit, 0},
    {1018,
     ControlKind::CheckBox,
     "weight deflection consider",
     kNoBitmap,
     {177, 90, 98, 14},
     kCheck | st::kButtonMultiLine | st::kDisabled,
     0},
    {1035,
     ControlKind::CheckBox,
     "follow master motion",
     kNoBitmap,
     {177, 72, 100, 14},
     kCheck | st::kButtonMultiLine,
     0},
    {1036, ControlKind::Edit, "", kNoBitmap, {80, 108, 64, 14}, kNumberEdit | st::kDisabled, 0},
    {kStatic,
     ControlKind::GroupBox,
     "attached model at",
     kNoBitmap,
     {7, 136, 136, 85},
     kGroupBox | st::kGroup,
     0},
    {1004, ControlKind::RadioButton, "bottom", kNoBitmap, {25, 201, 37, 10}, kRadio, 0},
    {1005, ControlKind::RadioButton, "top", kNoBitmap, {95, 201, 26, 10}, kRadio, 0},
    {1013, ControlKind::Edit, "", kNoBitmap, {233, 147, 49, 14}, kNumberEdit | st::kGroup, 0},
    {1019, ControlKind::Edit, "", kNoBitmap, {233, 166, 49, 14}, kReadOnlyNumberEdit, 0},
    {1030, ControlKind::CheckBox, "Stop at endtime", kNoBitmap, {160, 203, 65, 10}, kCheck, 0},
    {1011,
     ControlKind::CheckBox,
     "all springs same parameter",
     kNoBitmap,
     {15, 237, 102, 10},
     kCheck | st::kDisabled,
     0},
    {1012,
     ControlKind::ComboBox,
     "",
     kNoBitmap,
     {181, 236, 101, 73},
     kShown | st::kDropDownList | st::kComboSort | st::kVScroll | st::kTabStop | st::kDisabled,
     0},
    {1021, ControlKind::PushButton, "Calculate", kNoBitmap, {49, 266, 50, 14}, kButton, 0},
    {1,
     ControlKind::PushButton,
     "OK",
     kNoBitmap,
     {173, 266, 50, 14},
     kShown | st::kTabStop | st::kDefPushButton,
     0},
    {2, ControlKind::PushButton, "Cancel", kNoBitmap, {235, 266, 50, 14}, kButton, 0},
    {1017, ControlKind::PushButton, "About", kNoBitmap, {111, 266, 50, 14}, kButton, 0},
    {1029, ControlKind::Edit, "", kNoBitmap, {233, 184, 49, 14}, kReadOnlyNumberEdit, 0},
    {kStatic, ControlKind::GroupBox, "Spring parameter", kNoBitmap, {7, 7, 280, 123}, kGroupBox, 0},
    {kStatic, ControlKind::Label, "weight", kNoBitmap, {13, 21, 22, 8}, kLabel, 0},
    {kStatic, ControlKind::Label, "spring constant", kNoBitmap, {13, 57, 49, 8}, kLabel, 0},
    {1025, ControlKind::Label, "N/m", kNoBitmap, {153, 57, 15, 8}, kLabel, 0},
    {kStatic, ControlKind::Label, "weight deflection", kNoBitmap, {13, 39, 54, 8}, kLabel, 0},
    {1022, ControlKind::Label, "kg", kNoBitmap, {153, 21, 9, 8}, kLabel, 0},
    {kStatic, ControlKind::Label, "damping constant", kNoBitmap, {13, 75, 60, 8}, kLabel, 0},
    {kStatic,
     ControlKind::Picture,
     "",
     1005,
     {33, 152, 24, 37},
     kBitmap | st::kRealSizeImage,
     st::kExTransparent},
    {kStatic, ControlKind::Picture, "", 1006, {97, 152, 24, 37}, kBitmap | st::kRealSizeImage, 0},
    {1014, ControlKind::Label, "Begin at", kNoBitmap, {160, 150, 67, 8}, kLabel, 0},
    {1016,
     ControlKind::GroupBox,
     "more than one spring in the model",
     kNoBitmap,
     {7, 225, 280, 29},
     kGroupBox | st::kDisabled,
     0},
    {1015,
     ControlKind::Label,
     "spring select",
     kNoBitmap,
     {127, 238, 46, 8},
     kLabel | st::kDisabled,
     0},
    {1020, ControlKind::Label, "End at", kNoBitmap, {160, 168, 67, 8}, kLabel, 0},
    {1028, ControlKind::Label, "period", kNoBitmap, {160, 187, 67, 8}, kLabel, 0},
    {1032, ControlKind::Picture, "", 1009, {153, 36, 16, 15}, kBitmap, 0},
    {kStatic, ControlKind::GroupBox, "Time", kNoBitmap, {154, 136, 134, 85}, kGroupBox, 0},
    {1033, ControlKind::Picture, "", 1009, {153, 90, 16, 15}, kBitmap, 0},
    {kStatic, ControlKind::Label, "extra deflection", kNoBitmap, {13, 93, 49, 8}, kLabel, 0},
    {kStatic, ControlKind::Label, "maximum", kNoBitmap, {177, 39, 30, 8}, kLabel, 0},
    {1034,
     ControlKind::Edit,
     "",
     kNoBitmap,
     {213, 36, 64, 14},
     kShown | st::kBorder | st::kEditLeft | st::kDisabled,
     0},
    {1037,
     ControlKind::Label,
     "sideways stiffness",
     kNoBitmap,
     {13, 111, 64, 8},
     kLabel | st::kDisabled,
     0},
    {1038, ControlKind::Label, "N/m", kNoBitmap, {153, 111, 22, 8}, kLabel, 0},
    {1039, ControlKind::Label, "sideways period", kNoBitmap, {177, 111, 54, 8}, kLabel, 0},
    {1040, ControlKind::Edit, "", kNoBitmap, {233, 108, 49, 14}, kReadOnlyNumberEdit, 0},
};

// The texts are those of the template itself, so labels 3013 and 3014 are expected to hold "xxx".
// Being const at namespace scope, both tables are built anew in each source file that includes
// this header.
const std::vector<ControlRow> kAboutControls = {
    {1,
     ControlKind::PushButton,
     "OK",
     kNoBitmap,
     {105, 61, 50, 14},
     kShown | st::kTabStop | st::kDefPushButton,
     0},
    {3018, ControlKind::PushButton, "Send email", kNoBitmap, {91, 23, 64, 14}, kButton, 0},
    {3019, ControlKind::PushButton, "Check for update", kNoBitmap, {91, 42, 64, 14}, kButton, 0},
    {kStatic, ControlKind::Label, "Name", kNoBitmap, {7, 7, 24, 8}, kLabel, 0},
    {kStatic, ControlKind::Label, "Author", kNoBitmap, {7, 26, 24, 8}, kLabel, 0},
    {kStatic, ControlKind::Label, "Version", kNoBitmap, {7, 45, 24, 8}, kLabel, 0},
    {3013, ControlKind::Label, "xxx", kNoBitmap, {37, 7, 50, 8}, kLabel, 0},
    {3015, ControlKind::Label, "Vibrel team", kNoBitmap, {37, 26, 50, 8}, kLabel, 0},
    {3014, ControlKind::Label, "xxx", kNoBitmap, {37, 45, 50, 8}, kLabel, 0},
};

}  // namespace rc_controls
