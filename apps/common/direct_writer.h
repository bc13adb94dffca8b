// A large file's bytes written around the system's file cache (O_DIRECT), in
// whole aligned pieces, each handed to the system to write (POSIX
// asynchronous I/O) while the program fills the next. A file of hundreds of
// megabytes then costs no cache pages, whose provision is most of a write's
// time on a busy machine, the disk's time overlaps the program's own, and
// the final sync has nothing left to write back. Where the file system
// refuses either, the same pieces are written as usual.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace vibrel::files {

class DirectWriter {
public:
    // Writes `fd`, a regular file open for writing, from `offset` on.
    DirectWriter(int fd, std::uint64_t offset);
    // Waits for the pieces still being written: their memory goes with it.
    ~DirectWriter();
    DirectWriter(const DirectWriter&) = delete;
    DirectWriter& operator=(const DirectWriter&) = delete;

    // Each returns 0, or the error of the first write that failed; after one,
    // the writer writes nothing more.
    int Append(const char* data, std::size_t size);
    // The rest written (the unaligned end through the cache) and every
    // piece done. The descriptor is left without O_DIRECT.
    int Finish();

private:
    struct Piece;  // a piece's bytes and its request

    void Submit(Piece& piece);
    int Wait(Piece& piece);
    int WriteAt(const char* data, std::size_t size, std::uint64_t offset);
    void StopBypassing();

    int fd_;
    std::uint64_t offset_;  // of the next piece
    bool direct_ = false;
    int error_ = 0;
    std::unique_ptr<Piece> pieces_[2];
    int filling_ = 0;
};

}  // namespace vibrel::files
