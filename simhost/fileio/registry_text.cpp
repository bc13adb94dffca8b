/*
 * Turns text into nested maps of int and float values, and such maps back into text. Reading goes
 * line by line with a pointer to the section opened last, and stops at the first bad line, giving
 * its number and the reason; what was read before it stays in the caller's map. Writing walks the
 * maps in their sorted order. The writer checks no names, so text that is to be read back needs
 * names that pass IsValidName.
 */
#include "simhost/fileio/registry_text.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

namespace simhost::detail {

// Names go into the file as they are, so anything that would change how a
// line reads is refused rather than escaped.
bool IsValidName(std::string_view name) {
    // ParseRegistry trims names, so an outer space would be lost on reading and the name would
    // come back as a different one.
    if (name.empty() || name.front() == ' ' || name.back() == ' ')
        return false;
    // At the start of a line these mark a comment, so such a key would vanish on reading; further
    // inside a name they do no harm.
    if (name.front() == '#' || name.front() == ';')
        return false;
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test below
        // 0x20; the cast lets them through.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f || c == '[' || c == ']' || c == '=')
            return false;
    }
    return true;
}

namespace {

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// "int 42" or "float 0.1"; nothing else on the line, no value the other
// form's range cannot hold, no NaN or infinity.
std::optional<Value> ParseValue(std::string_view text) {
    // The caller passes trimmed text, so a gap means that something follows the form word.
    const std::size_t gap = text.find_first_of(" \t");
    if (gap == std::string_view::npos)
        return std::nullopt;
    const std::string_view form = text.substr(0, gap);
    const std::string_view number = Trim(text.substr(gap));
    const char* first = number.data();
    const char* last = number.data() + number.size();
    if (form == "int") {
        int value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        // from_chars stops at the first character it cannot use, so "12.5" leaves `end` short of
        // `last`; "2147483648" is out of range for an int.
        if (ec != std::errc() || end != last)
            return std::nullopt;
        return Value(value);
    }
    if (form == "float") {
        float value = 0.0f;
        const auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
        // from_chars accepts "inf" and "nan" as floats, hence the separate test for a finite
        // value.
        if (ec != std::errc() || end != last || !std::isfinite(value))
            return std::nullopt;
        return Value(value);
    }
    return std::nullopt;
}

}  // namespace

// Fills `sections` from the file's text, or says which line is wrong and why.
// A key given twice in a section is refused: which one the person meant
// cannot be told, and keeping the file aside loses neither.
bool ParseRegistry(std::string_view text, Sections& sections, std::string& problem) {
    // Stays valid while more sections are added, because std::map does not move its elements.
    Section* current = nullptr;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        line = Trim(line);
        if (line.empty() || line.front() == '#' || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // A lone "[" does not end in ']' and gives an empty name, as "[]" does, and
            // IsValidName refuses both. Any other header has at least two characters, so the
            // subtraction cannot wrap.
            const std::string_view name =
                line.back() == ']' ? Trim(line.substr(1, line.size() - 2)) : std::string_view();
            if (!IsValidName(name)) {
                problem = where + "not a valid section header";
                return false;
            }
            // A header that comes up again reopens the same section, so a key repeated across the
            // two blocks still counts as a duplicate.
            current = &sections[std::string(name)];
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            problem = where + "expected a [section] or 'key = int N' / 'key = float X'";
            return false;
        }
        const std::string_view key = Trim(line.substr(0, equals));
        if (!IsValidName(key)) {
            problem = where + "not a valid key name";
            return false;
        }
        if (current == nullptr) {
            problem = where + "a value before any [section]";
            return false;
        }
        const std::optional<Value> value = ParseValue(Trim(line.substr(equals + 1)));
        if (!value) {
            problem = where + "expected 'int N' or 'float X' with a finite number in range";
            return false;
        }
        // emplace leaves an existing entry alone and returns false in `second`, which is how the
        // duplicate shows.
        if (!current->emplace(std::string(key), *value).second) {
            problem = where + "the key '" + std::string(key) + "' appears twice in its section";
            return false;
        }
    }
    return true;
}

std::string FormatRegistry(const Sections& sections) {
    std::string text;
    for (const auto& [sectionName, section] : sections) {
        if (section.empty())
            continue;
        if (!text.empty())
            text += '\n';
        text += '[';
        text += sectionName;
        text += "]\n";
        for (const auto& [key, value] : section) {
            // Shortest text that reads back to the same bits.
            char number[64];
            const auto [end, ec] =
                std::holds_alternative<int>(value)
                    ? std::to_chars(number, number + sizeof number, std::get<int>(value))
                    : std::to_chars(number, number + sizeof number, std::get<float>(value));
            text += key;
            // Float 1.0 and int 1 both come out as "1", so this word alone keeps the type.
            text += std::holds_alternative<int>(value) ? " = int " : " = float ";
            text.append(number, ec == std::errc() ? end : number);
            text += '\n';
        }
    }
    return text;
}

}  // namespace simhost::detail
