// The keys as CSV, for people and scripts.
#include "apps/host/keys_csv.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace vibrel::host {
namespace {

// The benchmark's key tables run to hundreds of megabytes, so rows go out
// through a fixed buffer instead of one big string.
class BufferedWriter {
public:
    explicit BufferedWriter(std::ostream& out) : out_(out) {}
    ~BufferedWriter() { Flush(); }
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    bool Good() const { return out_.good(); }

    void Append(std::string_view s) {
        if (s.size() > buffer_.size() - used_) {
            Flush();
            if (s.size() > buffer_.size()) {
                out_.write(s.data(), static_cast<std::streamsize>(s.size()));
                return;
            }
        }
        std::memcpy(buffer_.data() + used_, s.data(), s.size());
        used_ += s.size();
    }

    void Append(char c) {
        Reserve(1);
        buffer_[used_++] = c;
    }

    void Append(std::int32_t value) {
        Reserve(kMaxNumberChars);
        char* end = buffer_.data() + buffer_.size();
        used_ = static_cast<std::size_t>(std::to_chars(buffer_.data() + used_, end, value).ptr -
                                         buffer_.data());
    }

    // As printf's "%.9g": nine significant digits bring every float back.
    void Append(float value) {
        Reserve(kMaxNumberChars);
        char* end = buffer_.data() + buffer_.size();
        used_ = static_cast<std::size_t>(std::to_chars(buffer_.data() + used_, end, value,
                                                       std::chars_format::general, kFloatDigits)
                                             .ptr -
                                         buffer_.data());
    }

    void Flush() {
        if (used_ > 0)
            out_.write(buffer_.data(), static_cast<std::streamsize>(used_));
        used_ = 0;
    }

private:
    static constexpr std::size_t kBufferBytes = 64 * 1024;
    static constexpr std::size_t kMaxNumberChars = 32;  // "-1.17549435e-38" and the like
    static constexpr int kFloatDigits = std::numeric_limits<float>::max_digits10;

    void Reserve(std::size_t n) {
        if (buffer_.size() - used_ < n)
            Flush();
    }

    std::ostream& out_;
    std::array<char, kBufferBytes> buffer_;
    std::size_t used_ = 0;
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
    BufferedWriter w(out);
    w.Append(std::string_view("bone,tick,x,y,z\n"));
    for (const auto& bone : model.Bones()) {
        if (!w.Good())
            break;
        const std::string name = CsvField(bone->Name()) + ",";
        bone->Translate().ForEachKey([&](const simhost::Key& k) {
            w.Append(name);
            w.Append(k.tick);
            w.Append(',');
            w.Append(k.x);
            w.Append(',');
            w.Append(k.y);
            w.Append(',');
            w.Append(k.z);
            w.Append('\n');
        });
    }
    w.Flush();
}

}  // namespace vibrel::host
