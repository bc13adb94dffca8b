// The resource-script reader's lexer: tokens and directive text from one
// file's text, and the helpers that describe them in messages.
#include "ui/headless/rc_internal.h"

#include <algorithm>

namespace ui::rc::detail {

// Turns one file's text into tokens on demand and hands the preprocessor the raw text of
// directives. The calls share one position, line count and line-start flag, so each continues
// where the last one stopped. A caller runs SkipBlanks first and calls Next or SkipExcluded only
// after it returned true, because both read the current byte without a bounds check. Malformed
// input ends in Fail, which throws a ParseError that starts with the place.
std::string Where(const Location& where) {
    if (where.file == nullptr) {
        return "line " + std::to_string(where.line);
    }
    return *where.file + ":" + std::to_string(where.line);
}

[[noreturn]] void Fail(const Location& where, const std::string& what) {
    throw ParseError(Where(where) + ": " + what);
}

std::string Shorten(std::string_view text) {
    if (text.size() <= kMaxQuotedLength) {
        return std::string(text);
    }
    return std::string(text.substr(0, kMaxQuotedLength)) + "...";
}

std::string DescribeByte(char c) {
    // Plain char may be signed; a byte such as 0xE9 would then be negative and index kHexDigits
    // out of bounds.
    const auto byte = static_cast<unsigned char>(c);
    if (byte > ' ' && byte < kAsciiDelete) {
        // Appended, not "text" + std::string: GCC 12 warns falsely
        // (-Wrestrict) on that in optimised builds.
        std::string quoted = "'";
        quoted += c;
        quoted += '\'';
        return quoted;
    }
    constexpr std::string_view kHexDigits = "0123456789ABCDEF";
    std::string hex = "byte 0x";
    // Byte 0xE9 is 233: 233 / 16 = 14 gives 'E' and 233 % 16 = 9 gives '9'.
    hex += kHexDigits[byte / kHexBase];
    hex += kHexDigits[byte % kHexBase];
    return hex;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Folds ASCII letters only, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    // The sizes are compared first because this form of std::equal reads as many bytes from b as a
    // has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

std::string Describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::Name:
        case TokenKind::Punct:
            return std::string("'").append(Shorten(token.text)).append("'");
        case TokenKind::Number:
            // Reports the value, not the spelling: 0x10 appears as "number 16".
            return std::string("number ").append(std::to_string(token.value));
        case TokenKind::String:
            return std::string("string \"").append(Shorten(token.text)).append("\"");
        case TokenKind::End:
            return "the end of the script";
    }
    return "?";
}

Lexer::Lexer(std::string_view text, const std::string* file, int line)
    : text_(text), file_(file), line_(line) {
    if (text_.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
        pos_ = kUtf8Bom.size();
    }
}

// Only a newline sets the line-start flag; blanks and comments leave it alone, so a '#' after an
// indent or a comment still opens a directive.
bool Lexer::SkipBlanks() {
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        if (c == '\n') {
            ++line_;
            atLineStart_ = true;
            ++pos_;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
            ++pos_;
        } else if (c == '/' && PeekAt(1) == '/') {
            // Stops before the newline so that the branch above counts it.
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

std::string Lexer::ReadName() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && IsNameStart(text_[pos_])) {
        while (pos_ < text_.size() && IsNameChar(text_[pos_])) {
            ++pos_;
        }
    }
    return std::string(text_.substr(start, pos_ - start));
}

std::optional<std::string> Lexer::ReadRawUntil(char close) {
    const std::size_t start = pos_;
    // The search is not limited to a line itself; Include calls it on ReadDirective's output,
    // which contains no newline.
    const std::size_t end = text_.find(close, start);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    pos_ = end + 1;
    return std::string(text_.substr(start, end - start));
}

std::string Lexer::ReadDirective() {
    std::string out;
    while (pos_ < text_.size()) {
        const char c = text_[pos_];
        // The newline stays unread, so the next SkipBlanks counts it and marks the line start.
        if (c == '\n') {
            break;
        }
        // The joined break becomes a space, which keeps the tokens on either side apart.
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

// Consumes a single byte unless it is a quote. A lone apostrophe, as in "don't", runs only to the
// end of its line, so an #endif on the next line is still found.
void Lexer::SkipExcluded() {
    atLineStart_ = false;
    const char quote = text_[pos_++];
    if (quote != '"' && quote != '\'') {
        return;
    }
    while (pos_ < text_.size() && text_[pos_] != '\n') {
        const char c = text_[pos_++];
        // The escaped byte is passed over, so \" does not close the string.
        if (c == '\\' && pos_ < text_.size() && text_[pos_] != '\n') {
            ++pos_;
        } else if (c == quote) {
            return;
        }
    }
}

Token Lexer::Next() {
    atLineStart_ = false;
    Token token;
    token.where = Here();
    const char c = text_[pos_];
    // Must come before the name test, which would otherwise read the L as a name. The quote has to
    // follow directly.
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
    // Pairs go before single characters: "<=" would otherwise split into '<' and a lone '=', which
    // is not accepted.
    static constexpr std::array<std::string_view, 6> kPairs = {"&&", "||", "==", "!=", "<=", ">="};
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

char Lexer::PeekAt(std::size_t ahead) const {
    // The zero byte past the end matches none of the characters that lookahead tests for, so
    // callers need no length check.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
}

// Accepts both LF and CRLF. On false the position is unchanged and the backslash counts as
// ordinary text.
bool Lexer::ContinuesLine() {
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

// Starts after the opening quote. Escapes are copied undecoded because the directive text is lexed
// again, and LexString decodes them then.
void Lexer::CopyQuoted(std::string& out) {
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

void Lexer::SkipBlockComment() {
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

Token Lexer::LexNumber(Token token) {
    const std::size_t start = pos_;
    // Takes letters too, so "12ab" is one malformed number instead of 12 followed by a name.
    while (pos_ < text_.size() && IsNameChar(text_[pos_])) {
        ++pos_;
    }
    const std::string_view spelling = text_.substr(start, pos_ - start);
    std::string_view digits = spelling;
    int base = kDecimalBase;
    // Only the 0x prefix changes the base: 0x10 is 16, while 010 is 10.
    if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = kHexBase;
        digits.remove_prefix(2);
    }
    while (!digits.empty() &&
           std::string_view("lLuU").find(digits.back()) != std::string_view::npos) {
        digits.remove_suffix(1);
    }
    // Happens when nothing follows the prefix but suffixes, as in "0x" or "0xL".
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
        // Tested before multiplying. At 429496729 in decimal, a next digit 5 gives the limit
        // 4294967295 and passes; with 6 the quotient drops to 429496728 and the number is refused.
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

Token Lexer::LexString(Token token) {
    token.kind = TokenKind::String;
    ++pos_;  // the opening quote
    while (true) {
        if (pos_ >= text_.size() || text_[pos_] == '\n') {
            Fail(token.where, "unterminated string");
        }
        const char c = text_[pos_++];
        if (c == '"') {
            // A doubled quote stands for one: "a""b" reads as a"b.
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
        // A backslash does not continue a string onto the next line.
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

}  // namespace ui::rc::detail
