// What the pieces of the resource-script reader share: the limits on hostile
// input, locations and errors, tokens, the lexer, the integer expressions and
// the preprocessor. rc_lexer.cpp, rc_expressions.cpp, rc_preprocessor.cpp and
// rc_script.cpp (the statements) implement them; only they include this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ui/headless/rc_script.h"

namespace ui::rc::detail {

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

std::string Where(const Location& where);
// Throws a ParseError that names the place.
[[noreturn]] void Fail(const Location& where, const std::string& what);
// Keeps messages readable when the offending text is long garbage.
std::string Shorten(std::string_view text);
// A printable byte in quotes, any other as its hex value.
std::string DescribeByte(char c);

inline bool IsNameStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool IsNameChar(char c) {
    return IsNameStart(c) || IsDigit(c);
}
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// ---------------------------------------------------------------------------
// Tokens

enum class TokenKind { Name, Number, String, Punct, End };

struct Token {
    TokenKind kind = TokenKind::End;
    std::string text;  // name, decoded string or punctuator
    std::int64_t value = 0;
    Location where;
};

// The token as a message names it.
std::string Describe(const Token& token);

// Splits one file's text into tokens and reads the preprocessor's
// directives' raw text; `line` is the line the text starts on.
class Lexer {
public:
    Lexer(std::string_view text, const std::string* file, int line);

    Location Here() const { return {file_, line_}; }
    bool AtLineStart() const { return atLineStart_; }
    char Peek() const { return PeekAt(0); }
    void Advance() { ++pos_; }
    std::string_view Rest() const { return text_.substr(pos_); }

    // Skips blanks and comments; false at the end of the text.
    bool SkipBlanks();

    // An identifier at the current position, or empty.
    std::string ReadName();

    // Text up to `close`, taken literally (include file names keep their
    // backslashes); nothing when the line ends first.
    std::optional<std::string> ReadRawUntil(char close);

    // The rest of a directive after '#': continued lines joined, comments
    // dropped, quoted text kept as written.
    std::string ReadDirective();

    // Passes over one piece of text in a group that a conditional excludes.
    // Quotes are matched so that a "/*" in a string does not open a comment.
    void SkipExcluded();

    Token Next();

private:
    char PeekAt(std::size_t ahead) const;

    // At a backslash: consumes it with the line break right after it.
    bool ContinuesLine();

    void CopyQuoted(std::string& out);

    void SkipBlockComment();

    Token LexNumber(Token token);

    Token LexString(Token token);

    std::string_view text_;
    const std::string* file_;
    int line_;
    std::size_t pos_ = 0;
    bool atLineStart_ = true;
};

// ---------------------------------------------------------------------------
// Integer expressions

// The value of a Win32 name the scripts may use without including its
// header (WS_CHILD, IDOK, ...); nullopt for any other name.
std::optional<std::int64_t> FindWin32Name(std::string_view name);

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

inline std::uint32_t ToBits(std::int64_t value) {
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value));
}

// Recursive descent with C precedence. Conditions (#if) add the logical and
// comparison operators.
class Evaluator {
public:
    Evaluator(Cursor& cursor, NameRule names, bool condition = false);

    std::int64_t Expression() { return condition_ ? LogicalOr() : BitOr(); }

    // A style: items joined by '|' onto `base`, left to right; "NOT x"
    // removes bits, as the resource compiler does with the defaults.
    std::uint32_t StyleList(std::uint32_t base);

private:
    static std::int64_t Checked(std::int64_t value, const Location& where);

    std::int64_t LogicalOr();

    std::int64_t LogicalAnd();

    std::int64_t Equality();

    std::int64_t Relational();

    // For values within [kMinValue, kMaxValue], | and & on the 64-bit forms
    // stay within that range, so they need no check.
    std::int64_t BitOr();

    std::int64_t BitAnd();

    std::int64_t Additive();

    std::int64_t Unary();

    std::int64_t Primary(const Token& token);

    Cursor& cursor_;
    NameRule names_;
    bool condition_;
    int depth_ = 0;
};

// ---------------------------------------------------------------------------
// Preprocessor: includes, defines and conditionals

class Preprocessor {
public:
    explicit Preprocessor(const IncludeResolver& resolve);
    ~Preprocessor();
    Preprocessor(const Preprocessor&) = delete;
    Preprocessor& operator=(const Preprocessor&) = delete;

    // The script's tokens with defines expanded, ending with an End token.
    std::vector<Token> Run(std::string_view text);

    // Every define whose value is an integer expression, as it stands at the
    // end of the script. Others (text, function-like) only fail where used.
    std::map<std::string, std::int64_t> IntegerDefines();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui::rc::detail
