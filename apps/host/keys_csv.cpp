// The keys as CSV, for people and scripts.
#include "apps/host/keys_csv.h"

#include <charconv>
#include <cstddef>
#include <cstring>
#include <ios>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "apps/common/float_text.h"

namespace vibrel::host {
namespace {

// Room that one key's numbers take at most: the tick ("-2147483648" fits
// in a float's room too), then x, y and z each after a comma, and the
// line's end.
constexpr std::size_t kMaxNumbersChars = 4 * (text::kMaxFloatChars + 1) + 1;

// One key's numbers as CSV writes them at `out`: the tick, then x, y and z
// as printf's "%.9g" (nine significant digits bring every float back).
// Returns the end of the text.
char* PutKeyNumbers(char* out, const simhost::Key& k) {
    out = std::to_chars(out, out + text::kMaxFloatChars, k.tick).ptr;
    for (const float value : {k.x, k.y, k.z}) {
        *out++ = ',';
        out = text::WriteFloat9(out, value);
    }
    *out++ = '\n';
    return out;
}

// The key tables run to hundreds of megabytes: rows are made in place in a
// block of their own, which goes to the stream whole. A block larger than
// the stream's buffer passes it uncopied, and a large block means few
// writes.
class RowWriter {
public:
    explicit RowWriter(std::ostream& out) : out_(out), buffer_(out.rdbuf()) {
        if (buffer_ == nullptr)
            out_.setstate(std::ios::badbit);
    }
    bool Good() const { return out_.good(); }
    void Put(std::string_view s) {
        char* at = Room(s.size());
        std::memcpy(at, s.data(), s.size());
        used_ += s.size();
    }
    // A row of `name` (already followed by its comma) and the key's numbers.
    void PutRow(std::string_view name, const simhost::Key& k) {
        char* at = Room(name.size() + kMaxNumbersChars);
        std::memcpy(at, name.data(), name.size());
        used_ = static_cast<std::size_t>(PutKeyNumbers(at + name.size(), k) - block_.data());
    }
    // Hands the rows made so far to the stream.
    void Drain() {
        if (used_ > 0 && Good()) {
            const auto size = static_cast<std::streamsize>(used_);
            if (buffer_->sputn(block_.data(), size) != size)
                out_.setstate(std::ios::badbit);
        }
        used_ = 0;
    }

private:
    static constexpr std::size_t kBlockBytes = std::size_t{2} << 20;

    // Where `size` more bytes go: the block, drained first when they would
    // not fit, grown for a row longer than it.
    char* Room(std::size_t size) {
        if (block_.size() - used_ < size) {
            Drain();
            if (block_.size() < size)
                block_.resize(size);
        }
        return block_.data() + used_;
    }

    std::ostream& out_;
    std::streambuf* buffer_;
    std::vector<char> block_ = std::vector<char>(kBlockBytes);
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
    RowWriter w(out);
    w.Put("bone,tick,x,y,z\n");
    for (const auto& bone : model.Bones()) {
        if (!w.Good())
            break;
        const std::string name = CsvField(bone->Name()) + ",";
        bone->Translate().ForEachKey([&](const simhost::Key& k) { w.PutRow(name, k); });
    }
    w.Drain();
    out.flush();
}

}  // namespace vibrel::host
