// Reader of resource scripts: a small C preprocessor (includes, defines,
// conditionals; rc_preprocessor.cpp) feeding the parser here for the
// statements the resource compiler accepts and the plug-in's scripts use.
#include "ui/headless/rc_script.h"

#include <algorithm>
#include <array>
#include <new>
#include <utility>

#include "ui/headless/rc_internal.h"

namespace ui::rc {

namespace detail {
namespace {

// ---------------------------------------------------------------------------
// Statements

enum class WindowClass { Button, Static, Edit, ComboBox };

// The kind is read from type bits inside the style, so this has to run on the finished style,
// after the script's own style expression has been merged with the defaults. A style of 0x50010003
// masked with 0x0F leaves 3, the automatic check box, and gives CheckBox.
ControlKind Classify(WindowClass windowClass, std::uint32_t controlStyle) {
    switch (windowClass) {
        case WindowClass::Button:
            switch (controlStyle & style::kButtonTypeMask) {
                case style::kCheckBox:
                case style::kAutoCheckBox:
                    return ControlKind::CheckBox;
                case style::kRadioButton:
                case style::kAutoRadioButton:
                    return ControlKind::RadioButton;
                case style::kGroupBox:
                    return ControlKind::GroupBox;
                // Plain (0) and default (1) push buttons both land here, and so does a button type
                // without a case above. The two stay distinguishable through the control's style.
                default:
                    return ControlKind::PushButton;
            }
        case WindowClass::Static:
            // The static type is a number held in five bits, not a set of flags, so the masked
            // value is compared whole with 0x0E.
            return (controlStyle & style::kStaticTypeMask) == style::kStaticBitmap
                       ? ControlKind::Picture
                       : ControlKind::Label;
        case WindowClass::Edit:
            return ControlKind::Edit;
        case WindowClass::ComboBox:
            return ControlKind::ComboBox;
    }
    // The cases above cover the enumerators; this gives the function a result on the path the
    // compiler cannot rule out.
    return ControlKind::Label;
}

// Letter case does not matter, so "BUTTON" and "button" both find Button. An unknown class comes
// back as nullopt, which GenericControl turns into an error.
std::optional<WindowClass> FindWindowClass(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, WindowClass>, 4> kClasses = {{
        {"Button", WindowClass::Button},
        {"Static", WindowClass::Static},
        {"Edit", WindowClass::Edit},
        {"ComboBox", WindowClass::ComboBox},
    }};
    for (const auto& [className, windowClass] : kClasses) {
        if (EqualsIgnoreCase(className, name)) {
            return windowClass;
        }
    }
    return std::nullopt;
}

// The starting bits for controls: 0x50000000 here, 0x50010000 with the tab stop for buttons and
// 0x50020000 with the group bit for static text.
constexpr std::uint32_t kChildVisible = style::kChild | style::kVisible;
constexpr std::uint32_t kButtonDefaults = kChildVisible | style::kTabStop;
constexpr std::uint32_t kTextDefaults = kChildVisible | style::kGroup;

// A control statement with a fixed class and the styles rc gives it.
struct ControlForm {
    std::string_view keyword;
    WindowClass windowClass;
    // Whether a quoted text and a comma come before the control id. EDITTEXT and COMBOBOX start
    // directly with the id.
    bool hasText;
    // The whole style when the statement ends after its rectangle; otherwise the base on which the
    // script's style expression works.
    std::uint32_t defaults;
};

// Keywords match in this exact letter case. The type bits in the defaults later decide the kind:
// GROUPBOX starts as 0x50000007, and its 7 makes Classify return GroupBox. A new row needs the
// array size raised with it. CONTROL is absent because it names its class and style itself.
constexpr std::array<ControlForm, 12> kControlForms = {{
    {"EDITTEXT", WindowClass::Edit, false,
     kChildVisible | style::kTabStop | style::kBorder | style::kEditLeft},
    {"COMBOBOX", WindowClass::ComboBox, false, kChildVisible | style::kTabStop},
    {"PUSHBUTTON", WindowClass::Button, true, kButtonDefaults | style::kPushButton},
    {"DEFPUSHBUTTON", WindowClass::Button, true, kButtonDefaults | style::kDefPushButton},
    {"CHECKBOX", WindowClass::Button, true, kButtonDefaults | style::kCheckBox},
    {"AUTOCHECKBOX", WindowClass::Button, true, kButtonDefaults | style::kAutoCheckBox},
    {"RADIOBUTTON", WindowClass::Button, true, kButtonDefaults | style::kRadioButton},
    {"AUTORADIOBUTTON", WindowClass::Button, true, kButtonDefaults | style::kAutoRadioButton},
    {"GROUPBOX", WindowClass::Button, true, kChildVisible | style::kGroupBox},
    {"LTEXT", WindowClass::Static, true, kTextDefaults | style::kStaticLeft},
    {"RTEXT", WindowClass::Static, true, kTextDefaults | kStaticRight},
    {"CTEXT", WindowClass::Static, true, kTextDefaults | kStaticCenter},
}};

// Load and memory options of 16-bit Windows; rc still accepts and ignores them.
constexpr std::array<std::string_view, 9> kMemoryOptions = {"DISCARDABLE", "MOVEABLE", "FIXED",
                                                            "PURE",        "IMPURE",   "PRELOAD",
                                                            "LOADONCALL",  "SHARED",   "NONSHARED"};

// The token kind is tested along with the text, so a quoted "BEGIN" does not open a block. The two
// spellings may be mixed: a block opened with BEGIN may close with a brace.
bool IsBlockOpen(const Token& token) {
    return (token.kind == TokenKind::Name && token.text == "BEGIN") ||
           (token.kind == TokenKind::Punct && token.text == "{");
}

bool IsBlockClose(const Token& token) {
    return (token.kind == TokenKind::Name && token.text == "END") ||
           (token.kind == TokenKind::Punct && token.text == "}");
}

// Recursive descent over the preprocessed tokens. Parse() picks a statement by its first token,
// and the method for that statement consumes its tokens and stores the result in script_. Most
// decisions need one token of lookahead. Errors leave through Fail, and the code after a Fail call
// relies on it not returning: GenericControl, for example, dereferences windowClass right after
// its check.
class ScriptParser {
public:
    explicit ScriptParser(const std::vector<Token>& tokens) : cursor_(tokens) {}

    // Good for one call per parser, as the result is moved out of script_ at the end.
    Script Parse() {
        while (!cursor_.AtEnd()) {
            const Token& token = cursor_.Peek();
            if (IsBlockOpen(token)) {
                Fail(token.where, "'" + token.text + "' outside any statement");
            }
            if (IsBlockClose(token)) {
                Fail(token.where, "'" + token.text + "' without a matching BEGIN");
            }
            if (token.kind == TokenKind::String || token.kind == TokenKind::Punct) {
                // A resource id may be an expression, so these three signs can begin one: "(100 +
                // 1) BITMAP ..." goes on to Resource(). A leading minus also passes, and a
                // negative result is then refused by the range check there.
                if (!cursor_.IsPunct("(") && !cursor_.IsPunct("-") && !cursor_.IsPunct("~")) {
                    Fail(token.where, "expected a statement, found " + Describe(token));
                }
            }
            if (token.kind == TokenKind::Name) {
                if (token.text == "STRINGTABLE") {
                    // The token is still read after this step, for its location, so the reference
                    // has to stay good while the cursor advances.
                    cursor_.Next();
                    StringTable(token.where);
                    continue;
                }
                if (token.text == "LANGUAGE") {
                    cursor_.Next();
                    Language();
                    continue;
                }
                // A name from the Win32 table may stand for a resource id and goes on to
                // Resource(). Stopping other names here reports a misspelt keyword as an unknown
                // statement, not as a bad id.
                if (!FindWin32Name(token.text)) {
                    Fail(token.where, "unknown statement '" + Shorten(token.text) + "'");
                }
            }
            Resource();
        }
        // The move is spelled out because returning a member would otherwise copy it.
        return std::move(script_);
    }

private:
    std::int64_t Value() { return Evaluator(cursor_, NameRule::Known).Expression(); }

    // base holds the bits the style list starts from: the form's defaults, kChildVisible for
    // CONTROL, or 0 for dialog and extended styles.
    std::uint32_t Style(std::uint32_t base) {
        return Evaluator(cursor_, NameRule::Known).StyleList(base);
    }

    // Both limits are inclusive. The location is taken first, since evaluating moves the cursor
    // past the expression. The check is made on 64 bits, before callers narrow to int: 4294967297
    // is refused here, where a plain cast would turn it into 1.
    std::int64_t Ranged(std::int64_t low, std::int64_t high, std::string_view what) {
        const Location where = cursor_.Peek().where;
        const std::int64_t value = Value();
        if (value < low || value > high) {
            Fail(where, std::string(what) + " " + std::to_string(value) + " is out of range (" +
                            std::to_string(low) + " to " + std::to_string(high) + ")");
        }
        return value;
    }

    int ResourceId(std::string_view what) {
        return static_cast<int>(Ranged(0, kMaxResourceId, what));
    }

    int Coordinate() {
        return static_cast<int>(Ranged(kMinCoordinate, kMaxCoordinate, "coordinate"));
    }

    // Stops after the height and leaves a following comma alone. Callers use that comma to tell
    // whether optional fields come next.
    Rect Rectangle() {
        Rect rect;
        rect.x = Coordinate();
        cursor_.Expect(",", "after x");
        rect.y = Coordinate();
        cursor_.Expect(",", "after y");
        rect.width = Coordinate();
        cursor_.Expect(",", "after the width");
        rect.height = Coordinate();
        return rect;
    }

    // An empty pair of quotes is accepted. The argument serves the error message alone.
    std::string Text(std::string_view what) {
        const Token& token = cursor_.Next();
        if (token.kind != TokenKind::String) {
            Fail(token.where,
                 "expected " + std::string(what) + " in quotes, found " + Describe(token));
        }
        return token.text;
    }

    // LANGUAGE primary, sub: read and ignored, so its names need not be known.
    void Language() {
        Evaluator(cursor_, NameRule::Zero).Expression();
        cursor_.Expect(",", "between the language and the sublanguage");
        Evaluator(cursor_, NameRule::Zero).Expression();
    }

    // Takes any number of options, in any order, including none. The kind test keeps a quoted file
    // name such as "FIXED" from being skipped as an option.
    void MemoryOptions() {
        while (cursor_.Peek().kind == TokenKind::Name &&
               std::find(kMemoryOptions.begin(), kMemoryOptions.end(), cursor_.Peek().text) !=
                   kMemoryOptions.end()) {
            cursor_.Next();
        }
    }

    void OpenBlock(std::string_view statement) {
        const Token& token = cursor_.Next();
        if (!IsBlockOpen(token)) {
            Fail(token.where,
                 "expected BEGIN of the " + std::string(statement) + ", found " + Describe(token));
        }
    }

    // True at the END of a block; an early end of the script is an error.
    bool AtBlockClose(const Location& opened, std::string_view statement) {
        const Token& token = cursor_.Peek();
        // Tested before anything else, because callers loop until this method returns true. The
        // error stands at the end of the script and also names the place where the block began,
        // which may be far above.
        if (token.kind == TokenKind::End) {
            Fail(token.where,
                 std::string(statement) + " begun at " + Where(opened) + " has no END");
        }
        // The closing token is consumed here; any other token is left for the caller's next
        // statement.
        if (IsBlockClose(token)) {
            cursor_.Next();
            return true;
        }
        return false;
    }

    void StringTable(const Location& opened) {
        MemoryOptions();
        while (true) {
            if (cursor_.IsName("LANGUAGE")) {
                cursor_.Next();
                Language();
            } else if (cursor_.IsName("CHARACTERISTICS") || cursor_.IsName("VERSION")) {
                cursor_.Next();
                // Read to get past it; the value is dropped.
                Value();
            } else {
                break;
            }
        }
        OpenBlock("STRINGTABLE");
        while (!AtBlockClose(opened, "STRINGTABLE")) {
            // Kept for the duplicate error below, which should point at the id and not at what
            // follows the text.
            const Location where = cursor_.Peek().where;
            const int id = ResourceId("string id");
            // The comma is optional: 101, "Open" and 101 "Open" make the same entry.
            cursor_.Accept(",");
            std::string text = Text("the text of string " + std::to_string(id));
            // emplace leaves an existing entry alone and reports it through the flag. All string
            // tables of a script share this map, so an id repeated in a second STRINGTABLE is also
            // a duplicate.
            if (!script_.strings.emplace(id, std::move(text)).second) {
                Fail(where, "duplicate string id " + std::to_string(id));
            }
        }
    }

    void Resource() {
        const Location where = cursor_.Peek().where;
        const int id = ResourceId("resource id");
        const Token& type = cursor_.Peek();
        if (type.kind != TokenKind::Name) {
            Fail(type.where, "expected a resource type after id " + std::to_string(id) +
                                 ", found " + Describe(type));
        }
        if (type.text == "BITMAP") {
            cursor_.Next();
            MemoryOptions();
            std::string file = Text("the bitmap's file name");
            // Duplicates are judged per kind, since bitmaps and dialogs have separate maps: bitmap
            // 101 and dialog 101 can stand side by side.
            if (!script_.bitmaps.emplace(id, std::move(file)).second) {
                Fail(where, "duplicate bitmap id " + std::to_string(id));
            }
        } else if (type.text == "DIALOG" || type.text == "DIALOGEX") {
            cursor_.Next();
            Dialog(id, where);
        } else {
            Fail(type.where, "unsupported resource type '" + Shorten(type.text) + "'");
        }
    }

    // The order of the calls is the order of the grammar: memory options, rectangle, optional help
    // id, option statements, then the block of controls.
    void Dialog(int id, const Location& opened) {
        MemoryOptions();
        DialogTemplate dialog;
        dialog.id = id;
        dialog.rect = Rectangle();
        // Accepted after DIALOG and DIALOGEX alike.
        if (cursor_.Accept(",")) {
            Value();  // help id
        }
        DialogOptions(dialog);
        OpenBlock("dialog");
        while (!AtBlockClose(opened, "dialog " + std::to_string(id))) {
            dialog.controls.push_back(Control());
        }
        // Found once the whole dialog has been read, so an error inside the second body is
        // reported ahead of the duplicate id.
        if (!script_.dialogs.emplace(id, std::move(dialog)).second) {
            Fail(opened, "duplicate dialog id " + std::to_string(id));
        }
    }

    // Options may come in any order, and a repeated STYLE, CAPTION or FONT replaces the earlier
    // one. The first token that is no option stays unread for OpenBlock, which takes BEGIN or
    // reports a misspelt option as a missing BEGIN.
    void DialogOptions(DialogTemplate& dialog) {
        while (cursor_.Peek().kind == TokenKind::Name) {
            const Token& option = cursor_.Peek();
            if (option.text == "STYLE") {
                cursor_.Next();
                // Starts from 0: a dialog, unlike a control, gets no default bits.
                dialog.style = Style(0);
            } else if (option.text == "EXSTYLE") {
                cursor_.Next();
                Style(0);  // nothing in the headless dialogs depends on it
            } else if (option.text == "CAPTION") {
                cursor_.Next();
                dialog.caption = Text("the caption");
            } else if (option.text == "FONT") {
                cursor_.Next();
                // The lower limit of 1 keeps 0 free to mean that the dialog has no FONT statement.
                dialog.fontSize = static_cast<int>(Ranged(1, kMaxCoordinate, "font size"));
                cursor_.Expect(",", "after the font size");
                dialog.fontName = Text("the font name");
                // Weight, italic and character set change nothing here.
                for (int extra = 0; extra < 3 && cursor_.Accept(","); ++extra) {
                    Value();
                }
            } else if (option.text == "LANGUAGE") {
                cursor_.Next();
                Language();
            } else if (option.text == "CHARACTERISTICS" || option.text == "VERSION") {
                cursor_.Next();
                Value();
            } else {
                return;
            }
        }
    }

    ControlTemplate Control() {
        const Token& keyword = cursor_.Next();
        if (keyword.kind != TokenKind::Name) {
            Fail(keyword.where, "expected a control statement, found " + Describe(keyword));
        }
        if (keyword.text == "CONTROL") {
            return GenericControl(keyword.where);
        }
        const auto form =
            std::find_if(kControlForms.begin(), kControlForms.end(),
                         [&](const ControlForm& f) { return f.keyword == keyword.text; });
        if (form == kControlForms.end()) {
            Fail(keyword.where, "unknown control statement '" + Shorten(keyword.text) + "'");
        }
        // Keyword forms run: text if the form has one, id, rectangle, then optional style,
        // extended style and help id. CONTROL puts its style before the rectangle.
        ControlTemplate control;
        if (form->hasText) {
            control.text = Text("the control's text");
            cursor_.Expect(",", "after the control's text");
        }
        control.id = ControlId();
        cursor_.Expect(",", "after the control id");
        control.rect = Rectangle();
        // Stands when no style follows: LTEXT "Name", 10, 5, 5, 40, 8 ends with 0x50020000.
        control.style = form->defaults;
        if (cursor_.Accept(",")) {
            control.style = Style(form->defaults);
            TrailingOptions(control);
        }
        // These forms take their text in quotes, so there is no number to pass on.
        Finish(control, form->windowClass, std::nullopt, keyword.where);
        return control;
    }

    // CONTROL text, id, class, style, x, y, w, h [, exstyle [, help id]]
    ControlTemplate GenericControl(const Location& where) {
        ControlTemplate control;
        // A number in place of the text can be judged only once the class and style are known, and
        // those come later in the statement. Until then it is kept apart from control.text.
        std::optional<std::int64_t> numericText;
        if (cursor_.Peek().kind == TokenKind::String) {
            control.text = cursor_.Next().text;
        } else {
            numericText = Value();
        }
        cursor_.Expect(",", "after the control's text");
        control.id = ControlId();
        cursor_.Expect(",", "after the control id");
        const Token& classToken = cursor_.Next();
        // The class may be quoted or written as a bare name.
        if (classToken.kind != TokenKind::String && classToken.kind != TokenKind::Name) {
            Fail(classToken.where, "expected the control's class, found " + Describe(classToken));
        }
        const std::optional<WindowClass> windowClass = FindWindowClass(classToken.text);
        if (!windowClass) {
            Fail(classToken.where, "unknown control class \"" + Shorten(classToken.text) + "\"");
        }
        cursor_.Expect(",", "after the control's class");
        // The style is mandatory here and adds to child and visible alone; a tab stop has to be
        // asked for in the script.
        control.style = Style(kChildVisible);
        cursor_.Expect(",", "after the control's style");
        control.rect = Rectangle();
        TrailingOptions(control);
        Finish(control, *windowClass, numericText, where);
        return control;
    }

    // [, exstyle [, help id]] after a control's style.
    void TrailingOptions(ControlTemplate& control) {
        if (cursor_.Accept(",")) {
            control.exStyle = Style(0);
            if (cursor_.Accept(",")) {
                Value();
            }
        }
    }

    // Separate from ResourceId, whose range starts at 0 and would refuse the -1 of IDC_STATIC.
    int ControlId() { return static_cast<int>(Ranged(kMinControlId, kMaxControlId, "control id")); }

    static void Finish(ControlTemplate& control, WindowClass windowClass,
                       std::optional<std::int64_t> numericText, const Location& where) {
        // Last step for both statement forms: the style is final, so the kind can be settled and
        // the text checked against it. A picture with neither number nor text keeps bitmapId 0 and
        // starts without an image.
        control.kind = Classify(windowClass, control.style);
        if (control.kind == ControlKind::Picture) {
            if (numericText) {
                // Checked here and not by Ranged, because the number becomes a bitmap id only now.
                // The test also guards the cast to int below.
                if (*numericText < 0 || *numericText > kMaxResourceId) {
                    Fail(where, "bitmap id " + std::to_string(*numericText) + " is out of range");
                }
                control.bitmapId = static_cast<int>(*numericText);
            } else if (!control.text.empty()) {
                Fail(where, "a bitmap picture names its bitmap by number, not \"" +
                                Shorten(control.text) + "\"");
            }
        } else if (numericText) {
            Fail(where, "a numeric text is only valid for a bitmap picture");
        }
    }

    Cursor cursor_;
    // Filled statement by statement and handed out when the last token is read, so a failed parse
    // yields no partial script.
    Script script_;
};

}  // namespace
}  // namespace detail

std::optional<Script> ParseScript(std::string_view text, const IncludeResolver& resolveInclude,
                                  std::string& error) {
    // Cleared first, so after a success the caller does not find an old message.
    error.clear();
    try {
        detail::Preprocessor preprocessor(resolveInclude);
        // Held in a named local so that the tokens outlive the parser, whose cursor is built on
        // them.
        const std::vector<detail::Token> tokens = preprocessor.Run(text);
        Script script = detail::ScriptParser(tokens).Parse();
        // Filled in after parsing because Parse() returns a whole Script, and the parser itself
        // sees tokens and no defines.
        script.defines = preprocessor.IntegerDefines();
        return script;
    } catch (const detail::ParseError& failure) {
        error = failure.what();
    } catch (const std::bad_alloc&) {
        error = "the script is too large to read";
    }
    return std::nullopt;
}

}  // namespace ui::rc
