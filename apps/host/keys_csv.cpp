// The keys as CSV, for people and scripts.
#include "apps/host/keys_csv.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <ios>
#include <streambuf>
#include <string>
#include <string_view>

#include "apps/common/float_text.h"

namespace vibrel::host {
namespace {

// One key's numbers as CSV writes them: the tick, then x, y and z as
// printf's "%.9g" (nine significant digits bring every float back), each
// after a comma, and the line's end.
class KeyNumbers {
public:
    explicit KeyNumbers(const simhost::Key& k) {
        Append(k.tick);
        Append(k.x);
        Append(k.y);
        Append(k.z);
        *end_++ = '\n';
    }
    std::string_view Text() const {
        return {text_.data(), static_cast<std::size_t>(end_ - text_.data())};
    }

private:
    static constexpr std::size_t kMaxNumberChars = text::kMaxFloatChars;  // "-2147483648" too

    void Append(std::int32_t value) {
        end_ = std::to_chars(end_, text_.data() + text_.size(), value).ptr;
    }
    void Append(float value) {
        *end_++ = ',';
        end_ = text::WriteFloat9(end_, value);
    }

    std::array<char, 4 * kMaxNumberChars + 2> text_{};
    char* end_ = text_.data();
};

// The key tables run to hundreds of megabytes: rows go straight into the
// stream's buffer, without a sentry or a buffer of their own.
class RowWriter {
public:
    explicit RowWriter(std::ostream& out) : out_(out), buffer_(out.rdbuf()) {
        if (buffer_ == nullptr)
            out_.setstate(std::ios::badbit);
    }
    bool Good() const { return out_.good(); }
    void Put(std::string_view s) {
        if (!Good())
            return;
        const auto size = static_cast<std::streamsize>(s.size());
        if (buffer_->sputn(s.data(), size) != size)
            out_.setstate(std::ios::badbit);
    }

private:
    std::ostream& out_;
    std::streambuf* buffer_;
};

// A field as CSV writes it: quoted, with doubled quotes, when it holds a
// separator, a quote or a line break.
std::string CsvField(std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos)
        return std::string(s);
    std::string quoted = "\"";
    for (char c : s) {
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

}  // namespace

void WriteKeysCsv(const simhost::Model& model, std::ostream& out) {
    RowWriter w(out);
    w.Put("bone,tick,x,y,z\n");
    for (const auto& bone : model.Bones()) {
        if (!w.Good())
            break;
        const std::string name = CsvField(bone->Name()) + ",";
        bone->Translate().ForEachKey([&](const simhost::Key& k) {
            w.Put(name);
            w.Put(KeyNumbers(k).Text());
        });
    }
    out.flush();
}

}  // namespace vibrel::host
