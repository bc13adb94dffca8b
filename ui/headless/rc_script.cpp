// Reader of resource scripts: a small C preprocessor (includes, defines,
// conditionals) feeding a parser for the statements the resource compiler
// accepts and the plug-in's scripts use.
#include "ui/headless/rc_script.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <deque>
#include <limits>
#include <new>
#include <set>
#include <stdexcept>
#include <utility>

namespace ui::rc {
namespace {

// Bounds that keep hostile input from exhausting the stack, memory or time.
constexpr int kMaxIncludeDepth = 16;
constexpr int kMaxExpressionDepth = 64;
constexpr int kMaxMacroDepth = 64;
constexpr std::size_t kMaxTokens = std::size_t{1} << 20;
// Expansions plus the tokens they produce: a fixed allowance and some per
// byte of script read. Real scripts use a small fraction of it.
constexpr std::size_t kBaseExpansionWork = std::size_t{1} << 18;
constexpr std::size_t kExpansionWorkPerByte = 64;
constexpr std::size_t kMaxQuotedLength = 40;

// The resource compiler computes in 32 bits; both the signed and the unsigned
// spelling of a value are accepted (-1 and 0xFFFFFFFF).
constexpr std::int64_t kMinValue = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxValue = std::numeric_limits<std::uint32_t>::max();
constexpr std::int64_t kMaxResourceId = std::numeric_limits<std::uint16_t>::max();
constexpr std::int64_t kMinControlId = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kMaxControlId = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMinCoordinate = std::numeric_limits<std::int16_t>::min();
constexpr std::int64_t kMaxCoordinate = std::numeric_limits<std::int16_t>::max();
constexpr int kHexBase = 16;
constexpr int kDecimalBase = 10;
constexpr int kHexLetterOffset = 10;
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr unsigned char kAsciiDelete = 0x7F;

// Alignments of RTEXT and CTEXT; the header lists only what the dialogs use.
constexpr std::uint32_t kStaticCenter = 0x0001u;  // SS_CENTER
constexpr std::uint32_t kStaticRight = 0x0002u;   // SS_RIGHT

// ---------------------------------------------------------------------------
// Locations and errors

struct Location {
    const std::string* file = nullptr;  // null for the main script
    int line = 0;
};

class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string Where(const Location& where) {
    if (where.file == nullptr) {
        return "line " + std::to_string(where.line);
    }
    return *where.file + ":" + std::to_string(where.line);
}

[[noreturn]] void Fail(const Location& where, const std::string& what) {
    throw ParseError(Where(where) + ": " + what);
}

// Keeps messages readable when the offending text is long garbage.
std::string Shorten(std::string_view text) {
    if (text.size() <= kMaxQuotedLength) {
        return std::string(text);
    }
    return std::string(text.substr(0, kMaxQuotedLength)) + "...";
}

std::string DescribeByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < kAsciiDelete) {
        return "'" + std::string(1, c) + "'";
    }
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string hex = "byte 0x";
    hex += kHexDigits[byte / kHexBase];
    hex += kHexDigits[byte % kHexBase];
    return hex;
}

bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// ---------------------------------------------------------------------------
// Tokens

enum class TokenKind { Name, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // name, decoded string or punctuator
    std::int64_t value = 0;
    Location where;
};

std::string Describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::Name:
        case TokenKind::Punct:
            return "'" + Shorten(token.text) + "'";
        case TokenKind::Number:
            return "number " + std::to_string(token.value);
        case TokenKind::String:
            return "string \"" + Shorten(token.text) + "\"";
        case TokenKind::End:
            return "the end of the script";
    }
    return "?";
}

class Lexer {
public:
    Lexer(std::string_view text, const std::string* file, int line)
        : text_(text), file_(file), line_(line) {
        if (text_.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
            pos_ = kUtf8Bom.size();
        }
    }

    Location Here() const { return {file_, line_}; }
    bool AtLineStart() const { return atLineStart_; }
    char Peek() const { return PeekAt(0); }
    void Advance() { ++pos_; }
    std::string_view Rest() const { return text_.substr(pos_); }

    // Skips blanks and comments; false at the end of the text.
    bool SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                atLineStart_ = true;
                ++pos_;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++pos_;
            } else if (c == '/' && PeekAt(1) == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
            } else if (c == '/' && PeekAt(1) == '*') {
                SkipBlockComment();
            } else {
                return true;
            }
        }
        return false;
    }

    // An identifier at the current position, or empty.
    std::string ReadName() {
        const std::size_t start = pos_;
        if (pos_ < text_.size() && IsNameStart(text_[pos_])) {
            while (pos_ < text_.size() && IsNameChar(text_[pos_])) {
                ++pos_;
            }
        }
        return std::string(text_.substr(start, pos_ - start));
    }

    // Text up to `close`, taken literally (include file names keep their
    // backslashes); nothing when the line ends first.
    std::optional<std::string> ReadRawUntil(char close) {
        const std::size_t start = pos_;
        const std::size_t end = text_.find(close, start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        pos_ = end + 1;
        return std::string(text_.substr(start, end - start));
    }

    // The rest of a directive after '#': continued lines joined, comments
    // dropped, quoted text kept as written.
    std::string ReadDirective() {
        std::string out;
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                break;
            }
            if (c == '\\' && ContinuesLine()) {
                out += ' ';
                continue;
            }
            if (c == '/' && PeekAt(1) == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') {
                    ++pos_;
                }
                break;
            }
            if (c == '/' && PeekAt(1) == '*') {
                SkipBlockComment();
                out += ' ';
                continue;
            }
            out += c;
            ++pos_;
            if (c == '"') {
                CopyQuoted(out);
            }
        }
        atLineStart_ = false;
        return out;
    }

    // Passes over one piece of text in a group that a conditional excludes.
    // Quotes are matched so that a "/*" in a string does not open a comment.
    void SkipExcluded() {
        atLineStart_ = false;
        const char quote = text_[pos_++];
        if (quote != '"' && quote != '\'') {
            return;
        }
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            const char c = text_[pos_++];
            if (c == '\\' && pos_ < text_.size() && text_[pos_] != '\n') {
                ++pos_;
            } else if (c == quote) {
                return;
            }
        }
    }

    Token Next() {
        atLineStart_ = false;
        Token token;
        token.where = Here();
        const char c = text_[pos_];
        if (c == 'L' && PeekAt(1) == '"') {  // wide strings read as the same text
            ++pos_;
            return LexString(std::move(token));
        }
        if (IsNameStart(c)) {
            token.kind = TokenKind::Name;
            token.text = ReadName();
            return token;
        }
        if (IsDigit(c)) {
            return LexNumber(std::move(token));
        }
        if (c == '"') {
            return LexString(std::move(token));
        }
        static constexpr std::array<std::string_view, 6> kPairs = {
            "&&", "||", "==", "!=", "<=", ">="};
        for (const std::string_view pair : kPairs) {
            if (text_.substr(pos_, pair.size()) == pair) {
                pos_ += pair.size();
                token.kind = TokenKind::Punct;
                token.text = std::string(pair);
                return token;
            }
        }
        static constexpr std::string_view kSingles = ",()|&+-~!{}<>";
        if (kSingles.find(c) != std::string_view::npos) {
            ++pos_;
            token.kind = TokenKind::Punct;
            token.text = std::string(1, c);
            return token;
        }
        Fail(token.where, "unexpected " + DescribeByte(c));
    }

private:
    char PeekAt(std::size_t ahead) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }

    // At a backslash: consumes it with the line break right after it.
    bool ContinuesLine() {
        std::size_t next = pos_ + 1;
        if (next < text_.size() && text_[next] == '\r') {
            ++next;
        }
        if (next < text_.size() && text_[next] == '\n') {
            pos_ = next + 1;
            ++line_;
            return true;
        }
        return false;
    }

    void CopyQuoted(std::string& out) {
        while (pos_ < text_.size() && text_[pos_] != '\n') {
            const char c = text_[pos_++];
            out += c;
            if (c == '\\' && pos_ < text_.size() && text_[pos_] != '\n') {
                out += text_[pos_++];
            } else if (c == '"') {
                return;
            }
        }
    }

    void SkipBlockComment() {
        const Location start = Here();
        pos_ += 2;
        while (true) {
            if (pos_ >= text_.size()) {
                Fail(start, "unterminated comment");
            }
            if (text_[pos_] == '*' && PeekAt(1) == '/') {
                pos_ += 2;
                return;
            }
            if (text_[pos_] == '\n') {
                ++line_;
            }
            ++pos_;
        }
    }

    Token LexNumber(Token token) {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) {
            ++pos_;
        }
        const std::string_view spelling = text_.substr(start, pos_ - start);
        std::string_view digits = spelling;
        int base = kDecimalBase;
        if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
            base = kHexBase;
            digits.remove_prefix(2);
        }
        while (!digits.empty() &&
               std::string_view("lLuU").find(digits.back()) != std::string_view::npos) {
            digits.remove_suffix(1);
        }
        if (digits.empty()) {
            Fail(token.where, "malformed number '" + Shorten(spelling) + "'");
        }
        std::int64_t value = 0;
        for (const char c : digits) {
            int digit = -1;
            if (IsDigit(c)) {
                digit = c - '0';
            } else if (base == kHexBase && c >= 'a' && c <= 'f') {
                digit = c - 'a' + kHexLetterOffset;
            } else if (base == kHexBase && c >= 'A' && c <= 'F') {
                digit = c - 'A' + kHexLetterOffset;
            }
            if (digit < 0) {
                Fail(token.where, "malformed number '" + Shorten(spelling) + "'");
            }
            if (value > (kMaxValue - digit) / base) {
                Fail(token.where, "number " + Shorten(spelling) + " is out of the 32-bit range");
            }
            value = value * base + digit;
        }
        token.kind = TokenKind::Number;
        token.value = value;
        token.text = std::string(spelling);
        return token;
    }

    Token LexString(Token token) {
        token.kind = TokenKind::String;
        ++pos_;  // the opening quote
        while (true) {
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                Fail(token.where, "unterminated string");
            }
            const char c = text_[pos_++];
            if (c == '"') {
                if (pos_ < text_.size() && text_[pos_] == '"') {
                    token.text += '"';
                    ++pos_;
                    continue;
                }
                return token;
            }
            if (c != '\\') {
                token.text += c;  // UTF-8 bytes pass through untouched
                continue;
            }
            if (pos_ >= text_.size() || text_[pos_] == '\n') {
                Fail(token.where, "unterminated string");
            }
            const char escaped = text_[pos_++];
            switch (escaped) {
                case 'n':
                    token.text += '\n';
                    break;
                case 't':
                    token.text += '\t';
                    break;
                case 'r':
                    token.text += '\r';
                    break;
                case 'a':
                    token.text += '\a';
                    break;
                case '\\':
                case '"':
                    token.text += escaped;
                    break;
                default:
                    Fail(token.where,
                         "unknown escape sequence \\" + DescribeByte(escaped) + " in a string");
            }
        }
    }

    std::string_view text_;
    const std::string* file_;
    int line_;
    std::size_t pos_ = 0;
    bool atLineStart_ = true;
};

// ---------------------------------------------------------------------------
// Integer expressions

struct NamedValue {
    std::string_view name;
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

std::optional<std::int64_t> FindWin32Name(std::string_view name) {
    for (const NamedValue& entry : kWin32Names) {
        if (entry.name == name) {
            return entry.value;
        }
    }
    return std::nullopt;
}

// Reads a token vector that ends with an End token; never runs past it.
class Cursor {
public:
    explicit Cursor(const std::vector<Token>& tokens) : tokens_(tokens) {}

    const Token& Peek() const { return tokens_[pos_]; }
    const Token& Next() {
        const Token& token = tokens_[pos_];
        if (pos_ + 1 < tokens_.size()) {
            ++pos_;
        }
        return token;
    }
    bool AtEnd() const { return Peek().kind == TokenKind::End; }
    bool IsPunct(std::string_view text) const {
        return Peek().kind == TokenKind::Punct && Peek().text == text;
    }
    bool IsName(std::string_view text) const {
        return Peek().kind == TokenKind::Name && Peek().text == text;
    }
    bool Accept(std::string_view punct) {
        if (!IsPunct(punct)) {
            return false;
        }
        Next();
        return true;
    }
    void Expect(std::string_view punct, std::string_view context) {
        if (!Accept(punct)) {
            Fail(Peek().where, "expected '" + std::string(punct) + "' " + std::string(context) +
                                   ", found " + Describe(Peek()));
        }
    }

private:
    const std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
};

enum class NameRule {
    Known,  // names must be Win32 constants (defines are already expanded)
    Zero,   // any name counts as 0, as in #if or in skipped statements
};

std::uint32_t ToBits(std::int64_t value) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

// Recursive descent with C precedence. Conditions (#if) add the logical and
// comparison operators.
class Evaluator {
public:
    Evaluator(Cursor& cursor, NameRule names, bool condition = false)
        : cursor_(cursor), names_(names), condition_(condition) {}

    std::int64_t Expression() { return condition_ ? LogicalOr() : BitOr(); }

    // A style: items joined by '|' onto `base`, left to right; "NOT x"
    // removes bits, as the resource compiler does with the defaults.
    std::uint32_t StyleList(std::uint32_t base) {
        std::uint32_t result = base;
        do {
            if (cursor_.IsName("NOT")) {
                cursor_.Next();
                result &= ~ToBits(Unary());
            } else {
                result |= ToBits(BitAnd());
            }
        } while (cursor_.Accept("|"));
        return result;
    }

private:
    static std::int64_t Checked(std::int64_t value, const Location& where) {
        if (value < kMinValue || value > kMaxValue) {
            Fail(where, "value " + std::to_string(value) + " is out of the 32-bit range");
        }
        return value;
    }

    std::int64_t LogicalOr() {
        std::int64_t value = LogicalAnd();
        while (cursor_.Accept("||")) {
            const std::int64_t right = LogicalAnd();
            value = (value != 0 || right != 0) ? 1 : 0;
        }
        return value;
    }

    std::int64_t LogicalAnd() {
        std::int64_t value = Equality();
        while (cursor_.Accept("&&")) {
            const std::int64_t right = Equality();
            value = (value != 0 && right != 0) ? 1 : 0;
        }
        return value;
    }

    std::int64_t Equality() {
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

    std::int64_t Relational() {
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

    // For values within [kMinValue, kMaxValue], | and & on the 64-bit forms
    // stay within that range, so they need no check.
    std::int64_t BitOr() {
        std::int64_t value = BitAnd();
        while (cursor_.Accept("|")) {
            value |= BitAnd();
        }
        return value;
    }

    std::int64_t BitAnd() {
        std::int64_t value = Additive();
        while (cursor_.Accept("&")) {
            value &= Additive();
        }
        return value;
    }

    std::int64_t Additive() {
        std::int64_t value = Unary();
        while (true) {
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

    std::int64_t Unary() {
        const Token& token = cursor_.Next();
        if (++depth_ > kMaxExpressionDepth) {
            Fail(token.where, "expression nested too deeply");
        }
        const std::int64_t value = Primary(token);
        --depth_;
        return value;
    }

    std::int64_t Primary(const Token& token) {
        if (token.kind == TokenKind::Number) {
            return token.value;
        }
        if (token.kind == TokenKind::Punct) {
            if (token.text == "-") {
                return Checked(-Unary(), token.where);
            }
            if (token.text == "~") {
                // Complement within 32 bits, keeping the spelling's sign.
                const std::int64_t operand = Unary();
                return operand >= 0 ? (kMaxValue ^ operand) : ~operand;
            }
            if (token.text == "!" && condition_) {
                return Unary() == 0 ? 1 : 0;
            }
            if (token.text == "(") {
                const std::int64_t value = Expression();
                cursor_.Expect(")", "to close the parenthesis");
                return value;
            }
        }
        if (token.kind == TokenKind::Name) {
            if (token.text == "NOT" && !condition_) {
                Fail(token.where, "NOT is only allowed in a style");
            }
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

    Cursor& cursor_;
    NameRule names_;
    bool condition_;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------
// Preprocessor

struct Macro {
    std::vector<Token> body;
    bool functionLike = false;
    Location where;
};

struct Conditional {
    Location where;
    std::string directive;
    bool parentActive = true;
    bool active = true;
    bool taken = false;  // a branch of this group was chosen already
    bool sawElse = false;
};

int LastLine(std::string_view text) {
    int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() == '\n') {
        --lines;
    }
    return lines;
}

class Preprocessor {
public:
    explicit Preprocessor(const IncludeResolver& resolve) : resolve_(resolve) {}

    // The script's tokens with defines expanded, ending with an End token.
    std::vector<Token> Run(std::string_view text) {
        ProcessFile(text, nullptr, 0);
        Token end;
        end.where = {nullptr, LastLine(text)};
        tokens_.push_back(end);
        return std::move(tokens_);
    }

    // Every define whose value is an integer expression, as it stands at the
    // end of the script. Others (text, function-like) only fail where used.
    std::map<std::string, std::int64_t> IntegerDefines() {
        std::map<std::string, std::int64_t> values;
        for (const auto& [name, macro] : macros_) {
            if (macro.functionLike || macro.body.empty()) {
                continue;
            }
            try {
                std::vector<Token> expanded;
                std::vector<const std::string*> hidden{&name};
                for (const Token& token : macro.body) {
                    Expand(token, expanded, hidden, 1);
                }
                Token end;
                end.where = macro.where;
                expanded.push_back(end);
                Cursor cursor(expanded);
                const std::int64_t value = Evaluator(cursor, NameRule::Known).Expression();
                if (cursor.AtEnd()) {
                    values[name] = value;
                }
            } catch (const ParseError&) {
                // Not an integer; the script may still never use it. Running
                // out of work is the script's fault, not this define's.
                if (work_ > workBudget_) {
                    throw;
                }
            }
        }
        return values;
    }

private:
    void ProcessFile(std::string_view text, const std::string* file, int depth) {
        workBudget_ += kExpansionWorkPerByte * text.size();
        Lexer lexer(text, file, 1);
        std::vector<Conditional> conditionals;
        std::vector<const std::string*> hidden;
        while (lexer.SkipBlanks()) {
            if (lexer.AtLineStart() && lexer.Peek() == '#') {
                const Location where = lexer.Here();
                lexer.Advance();
                const std::string directive = lexer.ReadDirective();
                Directive(directive, where, file, conditionals, depth);
                continue;
            }
            if (!conditionals.empty() && !conditionals.back().active) {
                lexer.SkipExcluded();
                continue;
            }
            Expand(lexer.Next(), tokens_, hidden, 0);
        }
        if (!conditionals.empty()) {
            Fail(conditionals.back().where, "#" + conditionals.back().directive + " has no #endif");
        }
    }

    void Directive(std::string_view text, const Location& where, const std::string* file,
                   std::vector<Conditional>& conditionals, int depth) {
        Lexer line(text, where.file, where.line);
        if (!line.SkipBlanks()) {
            return;  // a lone '#'
        }
        const std::string name = line.ReadName();
        const bool active = conditionals.empty() || conditionals.back().active;
        if (name == "if" || name == "ifdef" || name == "ifndef") {
            Conditional group;
            group.where = where;
            group.directive = name;
            if (!active) {
                group.parentActive = false;
                group.active = false;
                group.taken = true;
            } else {
                const bool value = name == "if"
                                       ? Condition(line, where)
                                       : (IsDefined(line, where, name) == (name == "ifdef"));
                group.active = value;
                group.taken = value;
            }
            conditionals.push_back(std::move(group));
            return;
        }
        if (name == "elif" || name == "else" || name == "endif") {
            if (conditionals.empty()) {
                Fail(where, "#" + name + " without #if");
            }
            Conditional& group = conditionals.back();
            if (name == "endif") {
                conditionals.pop_back();
                return;
            }
            if (group.sawElse) {
                Fail(where, "#" + name + " after #else");
            }
            if (name == "else") {
                group.sawElse = true;
                group.active = group.parentActive && !group.taken;
                group.taken = true;
            } else if (group.parentActive && !group.taken) {
                group.active = Condition(line, where);
                group.taken = group.active;
            } else {
                group.active = false;
            }
            return;
        }
        if (!active) {
            return;
        }
        if (name == "include") {
            Include(line, where, depth);
        } else if (name == "define") {
            Define(line, where);
        } else if (name == "undef") {
            line.SkipBlanks();
            const std::string macro = line.ReadName();
            if (macro.empty()) {
                Fail(where, "#undef needs a macro name");
            }
            macros_.erase(macro);
        } else if (name == "pragma") {
            // Other pragmas (code_page) change nothing for this reader.
            line.SkipBlanks();
            if (line.ReadName() == "once" && file != nullptr) {
                onceFiles_.insert(*file);
            }
        } else if (name == "error") {
            Fail(where, "#error" + std::string(line.Rest()));
        } else {
            Fail(where, "unknown preprocessor directive '#" +
                            Shorten(name.empty() ? text : std::string_view(name)) + "'");
        }
    }

    bool IsDefined(Lexer& line, const Location& where, const std::string& directive) {
        line.SkipBlanks();
        const std::string macro = line.ReadName();
        if (macro.empty()) {
            Fail(where, "#" + directive + " needs a macro name");
        }
        return macros_.count(macro) != 0;
    }

    bool Condition(Lexer& line, const Location& where) {
        std::vector<Token> raw;
        while (line.SkipBlanks()) {
            raw.push_back(line.Next());
        }
        std::vector<Token> expanded;
        std::vector<const std::string*> hidden;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i].kind != TokenKind::Name || raw[i].text != "defined") {
                Expand(raw[i], expanded, hidden, 0);
                continue;
            }
            std::size_t next = i + 1;
            const bool parenthesized =
                next < raw.size() && raw[next].kind == TokenKind::Punct && raw[next].text == "(";
            if (parenthesized) {
                ++next;
            }
            if (next >= raw.size() || raw[next].kind != TokenKind::Name) {
                Fail(where, "'defined' needs a macro name");
            }
            Token known;
            known.kind = TokenKind::Number;
            known.value = macros_.count(raw[next].text) != 0 ? 1 : 0;
            known.where = where;
            expanded.push_back(known);
            if (parenthesized) {
                ++next;
                if (next >= raw.size() || raw[next].kind != TokenKind::Punct ||
                    raw[next].text != ")") {
                    Fail(where, "missing ')' after 'defined('");
                }
            }
            i = next;
        }
        if (expanded.empty()) {
            Fail(where, "#if needs a condition");
        }
        Token end;
        end.where = where;
        expanded.push_back(end);
        Cursor cursor(expanded);
        const std::int64_t value = Evaluator(cursor, NameRule::Zero, true).Expression();
        if (!cursor.AtEnd()) {
            Fail(where, "unexpected " + Describe(cursor.Peek()) + " in the condition");
        }
        return value != 0;
    }

    void Include(Lexer& line, const Location& where, int depth) {
        line.SkipBlanks();
        if (line.Peek() == '<') {
            return;  // system headers: the reader knows the Win32 constants itself
        }
        if (line.Peek() != '"') {
            Fail(where, "#include needs a quoted file name");
        }
        line.Advance();
        const std::optional<std::string> name = line.ReadRawUntil('"');
        if (!name || name->empty()) {
            Fail(where, "#include has no complete file name");
        }
        if (onceFiles_.count(*name) != 0) {
            return;
        }
        if (depth + 1 > kMaxIncludeDepth) {
            Fail(where, "#include \"" + Shorten(*name) + "\" is nested too deeply");
        }
        std::optional<std::string> content;
        if (resolve_) {
            content = resolve_(*name);
        }
        if (!content) {
            Fail(where, "cannot open include file \"" + Shorten(*name) + "\"");
        }
        fileNames_.push_back(*name);
        ProcessFile(*content, &fileNames_.back(), depth + 1);
    }

    void Define(Lexer& line, const Location& where) {
        line.SkipBlanks();
        const std::string name = line.ReadName();
        if (name.empty()) {
            Fail(where, "#define needs a macro name");
        }
        Macro macro;
        macro.where = where;
        if (line.Peek() == '(') {
            macro.functionLike = true;  // refused where it is used
        } else {
            while (line.SkipBlanks()) {
                macro.body.push_back(line.Next());
            }
        }
        macros_[name] = std::move(macro);
    }

    // Appends `token` to `out`, replacing defined names by their values. A
    // define is not expanded again inside its own value, as in C.
    void Expand(const Token& token, std::vector<Token>& out,
                std::vector<const std::string*>& hidden, int depth) {
        ExpandAt(token, token.where, out, hidden, depth);
    }

    // Expanded tokens take the location of the name they replace.
    void ExpandAt(const Token& token, const Location& where, std::vector<Token>& out,
                  std::vector<const std::string*>& hidden, int depth) {
        if (token.kind == TokenKind::Name) {
            const auto found = macros_.find(token.text);
            if (found != macros_.end() &&
                std::find(hidden.begin(), hidden.end(), &found->first) == hidden.end()) {
                const Macro& macro = found->second;
                if (macro.functionLike) {
                    Fail(where,
                         "function-like macro '" + Shorten(token.text) + "' is not supported");
                }
                if (depth >= kMaxMacroDepth || ++work_ > workBudget_) {
                    Fail(where, "macro '" + Shorten(token.text) + "' expands too far");
                }
                hidden.push_back(&found->first);
                for (const Token& part : macro.body) {
                    ExpandAt(part, where, out, hidden, depth + 1);
                }
                hidden.pop_back();
                return;
            }
        }
        if (out.size() >= kMaxTokens) {
            Fail(where, "the script has more than " + std::to_string(kMaxTokens) + " tokens");
        }
        if (depth > 0 && ++work_ > workBudget_) {
            Fail(where, "the defines used here expand too far");
        }
        out.push_back(token);
        out.back().where = where;
    }

    const IncludeResolver& resolve_;
    std::map<std::string, Macro> macros_;
    std::deque<std::string> fileNames_;  // stable addresses for token locations
    std::set<std::string> onceFiles_;
    std::vector<Token> tokens_;
    std::size_t work_ = 0;
    std::size_t workBudget_ = kBaseExpansionWork;
};

// ---------------------------------------------------------------------------
// Statements

enum class WindowClass { Button, Static, Edit, ComboBox };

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
                default:
                    return ControlKind::PushButton;
            }
        case WindowClass::Static:
            return (controlStyle & style::kStaticTypeMask) == style::kStaticBitmap
                       ? ControlKind::Picture
                       : ControlKind::Label;
        case WindowClass::Edit:
            return ControlKind::Edit;
        case WindowClass::ComboBox:
            return ControlKind::ComboBox;
    }
    return ControlKind::Label;
}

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

constexpr std::uint32_t kChildVisible = style::kChild | style::kVisible;
constexpr std::uint32_t kButtonDefaults = kChildVisible | style::kTabStop;
constexpr std::uint32_t kTextDefaults = kChildVisible | style::kGroup;

// A control statement with a fixed class and the styles rc gives it.
struct ControlForm {
    std::string_view keyword;
    WindowClass windowClass;
    bool hasText;
    std::uint32_t defaults;
};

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

bool IsBlockOpen(const Token& token) {
    return (token.kind == TokenKind::Name && token.text == "BEGIN") ||
           (token.kind == TokenKind::Punct && token.text == "{");
}

bool IsBlockClose(const Token& token) {
    return (token.kind == TokenKind::Name && token.text == "END") ||
           (token.kind == TokenKind::Punct && token.text == "}");
}

class ScriptParser {
public:
    explicit ScriptParser(const std::vector<Token>& tokens) : cursor_(tokens) {}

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
                if (!cursor_.IsPunct("(") && !cursor_.IsPunct("-") && !cursor_.IsPunct("~")) {
                    Fail(token.where, "expected a statement, found " + Describe(token));
                }
            }
            if (token.kind == TokenKind::Name) {
                if (token.text == "STRINGTABLE") {
                    cursor_.Next();
                    StringTable(token.where);
                    continue;
                }
                if (token.text == "LANGUAGE") {
                    cursor_.Next();
                    Language();
                    continue;
                }
                if (!FindWin32Name(token.text)) {
                    Fail(token.where, "unknown statement '" + Shorten(token.text) + "'");
                }
            }
            Resource();
        }
        return std::move(script_);
    }

private:
    std::int64_t Value() { return Evaluator(cursor_, NameRule::Known).Expression(); }

    std::uint32_t Style(std::uint32_t base) {
        return Evaluator(cursor_, NameRule::Known).StyleList(base);
    }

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
        if (token.kind == TokenKind::End) {
            Fail(token.where,
                 std::string(statement) + " begun at " + Where(opened) + " has no END");
        }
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
                Value();
            } else {
                break;
            }
        }
        OpenBlock("STRINGTABLE");
        while (!AtBlockClose(opened, "STRINGTABLE")) {
            const Location where = cursor_.Peek().where;
            const int id = ResourceId("string id");
            cursor_.Accept(",");
            std::string text = Text("the text of string " + std::to_string(id));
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

    void Dialog(int id, const Location& opened) {
        MemoryOptions();
        DialogTemplate dialog;
        dialog.id = id;
        dialog.rect = Rectangle();
        if (cursor_.Accept(",")) {
            Value();  // help id
        }
        DialogOptions(dialog);
        OpenBlock("dialog");
        while (!AtBlockClose(opened, "dialog " + std::to_string(id))) {
            dialog.controls.push_back(Control());
        }
        if (!script_.dialogs.emplace(id, std::move(dialog)).second) {
            Fail(opened, "duplicate dialog id " + std::to_string(id));
        }
    }

    void DialogOptions(DialogTemplate& dialog) {
        while (cursor_.Peek().kind == TokenKind::Name) {
            const Token& option = cursor_.Peek();
            if (option.text == "STYLE") {
                cursor_.Next();
                dialog.style = Style(0);
            } else if (option.text == "EXSTYLE") {
                cursor_.Next();
                Style(0);  // nothing in the headless dialogs depends on it
            } else if (option.text == "CAPTION") {
                cursor_.Next();
                dialog.caption = Text("the caption");
            } else if (option.text == "FONT") {
                cursor_.Next();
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
        ControlTemplate control;
        if (form->hasText) {
            control.text = Text("the control's text");
            cursor_.Expect(",", "after the control's text");
        }
        control.id = ControlId();
        cursor_.Expect(",", "after the control id");
        control.rect = Rectangle();
        control.style = form->defaults;
        if (cursor_.Accept(",")) {
            control.style = Style(form->defaults);
            TrailingOptions(control);
        }
        Finish(control, form->windowClass, std::nullopt, keyword.where);
        return control;
    }

    // CONTROL text, id, class, style, x, y, w, h [, exstyle [, help id]]
    ControlTemplate GenericControl(const Location& where) {
        ControlTemplate control;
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
        if (classToken.kind != TokenKind::String && classToken.kind != TokenKind::Name) {
            Fail(classToken.where, "expected the control's class, found " + Describe(classToken));
        }
        const std::optional<WindowClass> windowClass = FindWindowClass(classToken.text);
        if (!windowClass) {
            Fail(classToken.where, "unknown control class \"" + Shorten(classToken.text) + "\"");
        }
        cursor_.Expect(",", "after the control's class");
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

    int ControlId() { return static_cast<int>(Ranged(kMinControlId, kMaxControlId, "control id")); }

    static void Finish(ControlTemplate& control, WindowClass windowClass,
                       std::optional<std::int64_t> numericText, const Location& where) {
        control.kind = Classify(windowClass, control.style);
        if (control.kind == ControlKind::Picture) {
            if (numericText) {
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
    Script script_;
};

}  // namespace

std::optional<Script> ParseScript(std::string_view text, const IncludeResolver& resolveInclude,
                                  std::string& error) {
    error.clear();
    try {
        Preprocessor preprocessor(resolveInclude);
        const std::vector<Token> tokens = preprocessor.Run(text);
        Script script = ScriptParser(tokens).Parse();
        script.defines = preprocessor.IntegerDefines();
        return script;
    } catch (const ParseError& failure) {
        error = failure.what();
    } catch (const std::bad_alloc&) {
        error = "the script is too large to read";
    }
    return std::nullopt;
}

}  // namespace ui::rc
