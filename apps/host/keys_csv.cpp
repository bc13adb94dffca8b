// The keys as CSV, for people and scripts.
#include "apps/host/keys_csv.h"

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <ios>
#include <mutex>
#include <new>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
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
    // Rows that could not be made: the stream turns bad.
    void Fail() { out_.setstate(std::ios::badbit); }
    // Rows made elsewhere, after those here, uncopied.
    void PutMade(const std::vector<char>& rows) {
        Drain();
        if (!rows.empty() && Good()) {
            const auto size = static_cast<std::streamsize>(rows.size());
            if (buffer_->sputn(rows.data(), size) != size)
                out_.setstate(std::ios::badbit);
        }
    }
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

// One bone's rows, made apart from the others' in pieces of about 2 MiB.
struct BoneRows {
    std::vector<std::vector<char>> pieces;
    bool done = false;
    bool failed = false;  // no memory for them
};

void MakeRows(std::string_view name, const simhost::VectorChannel& keys, BoneRows& rows) {
    constexpr std::size_t kPieceBytes = std::size_t{2} << 20;
    const std::size_t rowBytes = name.size() + kMaxNumbersChars;
    std::vector<char>* piece = nullptr;
    std::size_t used = 0;
    keys.ForEachKey([&](const simhost::Key& k) {
        if (piece == nullptr || piece->size() - used < rowBytes) {
            if (piece != nullptr)
                piece->resize(used);
            piece = &rows.pieces.emplace_back(std::max(kPieceBytes, rowBytes));
            used = 0;
        }
        char* at = piece->data() + used;
        std::memcpy(at, name.data(), name.size());
        used = static_cast<std::size_t>(PutKeyNumbers(at + name.size(), k) - piece->data());
    });
    if (piece != nullptr)
        piece->resize(used);
}

// A table of millions of keys is mostly the floats' text: its bones' rows
// are made on a few cores, each bone's apart, and written in model order by
// the calling thread. Bones are made at most a few ahead of the one being
// written, so that little more than that is held.
class ParallelRows {
public:
    ParallelRows(std::vector<std::pair<std::string, const simhost::VectorChannel*>> bones)
        : bones_(std::move(bones)), rows_(bones_.size()) {}

    // False when no worker could be started: the caller makes the rows
    // itself.
    bool Write(RowWriter& w) {
        const unsigned cores = std::thread::hardware_concurrency();
        const unsigned wanted = std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMostWorkers);
        for (unsigned i = 0; i < wanted; ++i) {
            try {
                workers_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        if (workers_.empty())
            return false;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [&] { return rows_[i].done; });
            lock.unlock();
            if (rows_[i].failed)
                w.Fail();
            if (!w.Good())
                break;
            for (const std::vector<char>& piece : rows_[i].pieces)
                w.PutMade(piece);
            rows_[i].pieces = {};
            lock.lock();
            written_ = i + 1;
            changed_.notify_all();
        }
        return true;
    }

    ~ParallelRows() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_)
            worker.join();
    }

private:
    static constexpr unsigned kMostWorkers = 4;
    static constexpr std::size_t kAhead = 2 * kMostWorkers;

    void Work() {
        for (;;) {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(
                lock, [&] { return stop_ || next_ == rows_.size() || next_ < written_ + kAhead; });
            if (stop_ || next_ == rows_.size())
                return;
            const std::size_t i = next_++;
            lock.unlock();
            BoneRows& rows = rows_[i];
            try {
                MakeRows(bones_[i].first, *bones_[i].second, rows);
            } catch (const std::bad_alloc&) {
                rows.pieces = {};
                rows.failed = true;
            }
            lock.lock();
            rows.done = true;
            changed_.notify_all();
        }
    }

    std::vector<std::pair<std::string, const simhost::VectorChannel*>> bones_;
    std::vector<BoneRows> rows_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;     // the next bone a worker takes
    std::size_t written_ = 0;  // bones written
    bool stop_ = false;
};

// Below this, one thread makes the rows sooner than several start.
constexpr std::size_t kParallelKeys = std::size_t{1} << 20;

}  // namespace

void WriteKeysCsv(const simhost::Model& model, std::ostream& out) {
    RowWriter w(out);
    w.Put("bone,tick,x,y,z\n");
    std::vector<std::pair<std::string, const simhost::VectorChannel*>> bones;
    std::size_t keys = 0;
    for (const auto& bone : model.Bones()) {
        if (bone->Translate().KeyCount() == 0)
            continue;
        bones.emplace_back(CsvField(bone->Name()) + ",", &bone->Translate());
        keys += bone->Translate().KeyCount();
    }
    bool made = false;
    if (keys >= kParallelKeys) {
        ParallelRows parallel(bones);
        made = parallel.Write(w);
    }
    if (!made)
        for (const auto& [name, channel] : bones) {
            if (!w.Good())
                break;
            channel->ForEachKey([&](const simhost::Key& k) { w.PutRow(name, k); });
        }
    w.Drain();
    out.flush();
}

}  // namespace vibrel::host
