// Integer expressions of the resource scripts: values, styles and the
// preprocessor's conditions, in the resource compiler's 32 bits.
#include "ui/headless/rc_internal.h"

namespace ui::rc::detail {

namespace {

struct NamedValue {
    std::string_view name;
    // Wide enough for both -1 and 32-bit styles with the top bit set.
    std::int64_t value;
};

// The Win32 names the scripts may use without including their headers.
constexpr NamedValue kWin32Names[] = {
    {"WS_POPUP", style::kPopup},
    {"WS_CHILD", style::kChild},
    {"WS_VISIBLE", style::kVisible},
    {"WS_DISABLED", style::kDisabled},
    {"WS_CAPTION", style::kCaption},
    {"WS_BORDER", style::kBorder},
    {"WS_VSCROLL", style::kVScroll},
    {"WS_SYSMENU", style::kSysMenu},
    {"WS_GROUP", style::kGroup},
    {"WS_TABSTOP", style::kTabStop},
    {"WS_OVERLAPPED", 0x00000000},
    {"WS_CLIPSIBLINGS", 0x04000000},
    {"WS_CLIPCHILDREN", 0x02000000},
    {"WS_DLGFRAME", 0x00400000},
    {"WS_HSCROLL", 0x00100000},
    {"WS_THICKFRAME", 0x00040000},
    {"WS_MINIMIZEBOX", 0x00020000},
    {"WS_MAXIMIZEBOX", 0x00010000},
    {"DS_MODALFRAME", style::kModalFrame},
    {"DS_SETFONT", style::kSetFont},
    {"DS_3DLOOK", 0x0004},
    {"DS_FIXEDSYS", 0x0008},
    {"DS_SHELLFONT", 0x0048},
    {"DS_CENTER", 0x0800},
    {"DS_CONTEXTHELP", 0x2000},
    {"ES_LEFT", style::kEditLeft},
    {"ES_CENTER", 0x0001},
    {"ES_RIGHT", style::kEditRight},
    {"ES_MULTILINE", 0x0004},
    {"ES_PASSWORD", 0x0020},
    {"ES_AUTOVSCROLL", 0x0040},
    {"ES_AUTOHSCROLL", style::kEditAutoHScroll},
    {"ES_READONLY", 0x0800},
    {"ES_WANTRETURN", 0x1000},
    {"ES_NUMBER", 0x2000},
    {"BS_PUSHBUTTON", style::kPushButton},
    {"BS_DEFPUSHBUTTON", style::kDefPushButton},
    {"BS_CHECKBOX", style::kCheckBox},
    {"BS_AUTOCHECKBOX", style::kAutoCheckBox},
    {"BS_RADIOBUTTON", style::kRadioButton},
    {"BS_GROUPBOX", style::kGroupBox},
    {"BS_AUTORADIOBUTTON", style::kAutoRadioButton},
    {"BS_LEFT", 0x0100},
    {"BS_RIGHT", 0x0200},
    {"BS_CENTER", 0x0300},
    {"BS_TOP", 0x0400},
    {"BS_BOTTOM", 0x0800},
    {"BS_VCENTER", 0x0C00},
    {"BS_MULTILINE", style::kButtonMultiLine},
    {"BS_NOTIFY", 0x4000},
    {"BS_FLAT", 0x8000},
    {"SS_LEFT", style::kStaticLeft},
    {"SS_CENTER", kStaticCenter},
    {"SS_RIGHT", kStaticRight},
    {"SS_BITMAP", style::kStaticBitmap},
    {"SS_NOTIFY", 0x0100},
    {"SS_CENTERIMAGE", 0x0200},
    {"SS_REALSIZEIMAGE", style::kRealSizeImage},
    {"SS_SUNKEN", 0x1000},
    {"CBS_SIMPLE", 0x0001},
    {"CBS_DROPDOWN", 0x0002},
    {"CBS_DROPDOWNLIST", style::kDropDownList},
    {"CBS_AUTOHSCROLL", 0x0040},
    {"CBS_SORT", style::kComboSort},
    {"CBS_HASSTRINGS", 0x0200},
    {"WS_EX_DLGMODALFRAME", 0x00000001},
    {"WS_EX_TOPMOST", 0x00000008},
    {"WS_EX_TRANSPARENT", style::kExTransparent},
    {"WS_EX_TOOLWINDOW", 0x00000080},
    {"WS_EX_CLIENTEDGE", 0x00000200},
    {"WS_EX_CONTEXTHELP", 0x00000400},
    {"WS_EX_STATICEDGE", 0x00020000},
    {"WS_EX_APPWINDOW", 0x00040000},
    {"IDOK", 1},
    {"IDCANCEL", 2},
    {"IDABORT", 3},
    {"IDRETRY", 4},
    {"IDIGNORE", 5},
    {"IDYES", 6},
    {"IDNO", 7},
    {"IDCLOSE", 8},
    {"IDHELP", 9},
    {"IDC_STATIC", -1},
};

}  // namespace

// Exact, case-sensitive match by linear search; nullopt leaves it to the caller whether an unknown
// name is an error.
std::optional<std::int64_t> FindWin32Name(std::string_view name) {
    for (const NamedValue& entry : kWin32Names) {
        if (entry.name == name) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// `condition` selects the dialect: with it `!` is an operator and NOT is a name like others;
// without it `!` is refused and NOT belongs to StyleList alone.
Evaluator::Evaluator(Cursor& cursor, NameRule names, bool condition)
    : cursor_(cursor), names_(names), condition_(condition) {}

// Applies the terms from left to right to `base`, so their order matters. With base 3, `4 | NOT 1`
// gives 7 and then 6, while `NOT 1 | 1` gives 2 and then 3 again.
std::uint32_t Evaluator::StyleList(std::uint32_t base) {
    std::uint32_t result = base;
    do {
        if (cursor_.IsName("NOT")) {
            cursor_.Next();
            result &= ~ToBits(Unary());
        } else {
            // Reads at the level below `|`, which leaves each `|` to this loop; a full expression
            // would swallow the separator and a following NOT.
            result |= ToBits(BitAnd());
        }
    } while (cursor_.Accept("|"));
    return result;
}

// Meant for results already computed in 64 bits: sums of 32-bit operands cannot overflow there, so
// testing afterwards is enough. `where` is the place the error names.
std::int64_t Evaluator::Checked(std::int64_t value, const Location& where) {
    if (value < kMinValue || value > kMaxValue) {
        Fail(where, "value " + std::to_string(value) + " is out of the 32-bit range");
    }
    return value;
}

std::int64_t Evaluator::LogicalOr() {
    std::int64_t value = LogicalAnd();
    while (cursor_.Accept("||")) {
        // The right side is read into a variable before the test, because C++'s own short circuit
        // would leave its tokens unconsumed. An error there is therefore reported even when the
        // left side has decided the result.
        const std::int64_t right = LogicalAnd();
        value = (value != 0 || right != 0) ? 1 : 0;
    }
    return value;
}

// Binds tighter than `||`, so `1 || 0 && 0` is 1. The right side is read in full here too, and
// without any `&&` the value passes through unchanged, not reduced to 0 or 1.
std::int64_t Evaluator::LogicalAnd() {
    std::int64_t value = Equality();
    while (cursor_.Accept("&&")) {
        const std::int64_t right = Equality();
        value = (value != 0 && right != 0) ? 1 : 0;
    }
    return value;
}

// Chains from the left: `3 == 3 == 1` compares 3 with 3, then that 1 with 1, and gives 1.
std::int64_t Evaluator::Equality() {
    std::int64_t value = Relational();
    while (true) {
        if (cursor_.Accept("==")) {
            value = value == Relational() ? 1 : 0;
        } else if (cursor_.Accept("!=")) {
            value = value != Relational() ? 1 : 0;
        } else {
            return value;
        }
    }
}

// Operands are whole `|` expressions, so bit operators bind tighter than comparisons, unlike in C:
// `1 | 2 == 2` compares 3 with 2 and gives 0. Testing `<` before `<=` works only because the
// cursor delivers `<=` as one token.
std::int64_t Evaluator::Relational() {
    std::int64_t value = BitOr();
    while (true) {
        if (cursor_.Accept("<")) {
            value = value < BitOr() ? 1 : 0;
        } else if (cursor_.Accept(">")) {
            value = value > BitOr() ? 1 : 0;
        } else if (cursor_.Accept("<=")) {
            value = value <= BitOr() ? 1 : 0;
        } else if (cursor_.Accept(">=")) {
            value = value >= BitOr() ? 1 : 0;
        } else {
            return value;
        }
    }
}

std::int64_t Evaluator::BitOr() {
    std::int64_t value = BitAnd();
    while (cursor_.Accept("|")) {
        value |= BitAnd();
    }
    return value;
}

// Sits between `|` and the sums: `4 | 6 & 2 + 1` becomes 4 | (6 & 3), which is 6.
std::int64_t Evaluator::BitAnd() {
    std::int64_t value = Additive();
    while (cursor_.Accept("&")) {
        value &= Additive();
    }
    return value;
}

std::int64_t Evaluator::Additive() {
    std::int64_t value = Unary();
    while (true) {
        // Taken before the operator is consumed, so a range error points at the operator and not
        // at its right operand.
        const Location where = cursor_.Peek().where;
        if (cursor_.Accept("+")) {
            value = Checked(value + Unary(), where);
        } else if (cursor_.Accept("-")) {
            value = Checked(value - Unary(), where);
        } else {
            return value;
        }
    }
}

// The depth counts the Unary calls in progress, which bounds the recursion that long runs of `(`
// or `-` would cause. Primary still uses `token` after reading further, so the reference must
// survive the cursor's advance.
std::int64_t Evaluator::Unary() {
    const Token& token = cursor_.Next();
    if (++depth_ > kMaxExpressionDepth) {
        Fail(token.where, "expression nested too deeply");
    }
    const std::int64_t value = Primary(token);
    --depth_;
    return value;
}

std::int64_t Evaluator::Primary(const Token& token) {
    if (token.kind == TokenKind::Number) {
        return token.value;
    }
    if (token.kind == TokenKind::Punct) {
        if (token.text == "-") {
            // Negates only the next unary operand: `-2 + 3` is 1. Taking Unary again allows
            // repeated signs.
            return Checked(-Unary(), token.where);
        }
        if (token.text == "~") {
            // Complement within 32 bits, keeping the spelling's sign.
            const std::int64_t operand = Unary();
            // `~0` gives kMaxValue instead of -1, and `~-1` gives 0.
            return operand >= 0 ? (kMaxValue ^ operand) : ~operand;
        }
        // Outside a condition `!` falls through to the error at the end.
        if (token.text == "!" && condition_) {
            return Unary() == 0 ? 1 : 0;
        }
        if (token.text == "(") {
            // Starts again from the top of the grammar, so `(1 | 2) & 2` is 2 although `1 | 2 & 2`
            // is 3.
            const std::int64_t value = Expression();
            cursor_.Expect(")", "to close the parenthesis");
            return value;
        }
    }
    if (token.kind == TokenKind::Name) {
        // StyleList takes a NOT that begins a term, so this catches one elsewhere, as in `1 + NOT
        // 2`. It has to precede the name lookup to give its own message.
        if (token.text == "NOT" && !condition_) {
            Fail(token.where, "NOT is only allowed in a style");
        }
        // Comes before the table, so under this rule even a known name such as IDOK counts as 0.
        if (names_ == NameRule::Zero) {
            return 0;
        }
        if (const std::optional<std::int64_t> value = FindWin32Name(token.text)) {
            return *value;
        }
        Fail(token.where, "unknown constant '" + Shorten(token.text) + "'");
    }
    Fail(token.where, "expected a number or a name, found " + Describe(token));
}

}  // namespace ui::rc::detail
