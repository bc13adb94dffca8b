/*
 * Writes a stream of bytes in order through two buffers that take turns. Append fills one; when it
 * is full, Submit queues it at the running offset and Wait collects the other before that is
 * filled again. WriteAt is the blocking path, for the end of the data and for whatever a request
 * left unwritten. The first error stays in error_ and stops further writing. Finish must be called
 * at the end, since the destructor waits for requests but does not write a part-filled piece.
 */
#include "apps/common/direct_writer.h"

#include <aio.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace vibrel::files {
namespace {

constexpr std::size_t kPieceBytes = std::size_t{8} << 20;
constexpr std::size_t kAlignment = 4096;  // serves every block size

// Memory from the aligned new must go back through the delete that names the same alignment.
struct AlignedRelease {
    void operator()(char* bytes) const noexcept {
        ::operator delete[](bytes, std::align_val_t{kAlignment});
    }
};

}  // namespace

struct DirectWriter::Piece {
    std::unique_ptr<char[], AlignedRelease> bytes{
        static_cast<char*>(::operator new[](kPieceBytes, std::align_val_t{kAlignment}))};
    std::size_t size = 0;
    // On its own: the request ends in a flexible array.
    std::unique_ptr<aiocb> request = std::make_unique<aiocb>();
    // Set by Submit and cleared by Wait, so that a request's result is collected once.
    bool inFlight = false;
};

DirectWriter::DirectWriter(int fd, std::uint64_t offset) : fd_(fd), offset_(offset) {
    for (auto& piece : pieces_)
        piece = std::make_unique<Piece>();
    // Only an aligned start keeps every piece aligned.
    if (offset_ % kAlignment == 0) {
        // A refusal here is no error: direct_ stays false and the pieces go through the cache.
        const int flags = ::fcntl(fd_, F_GETFL);
        direct_ = flags >= 0 && ::fcntl(fd_, F_SETFL, flags | O_DIRECT) == 0;
    }
}

DirectWriter::~DirectWriter() {
    for (auto& piece : pieces_)
        Wait(*piece);
}

int DirectWriter::Append(const char* data, std::size_t size) {
    while (size > 0 && error_ == 0) {
        Piece& piece = *pieces_[filling_];
        const std::size_t room = kPieceBytes - piece.size;
        const std::size_t part = size < room ? size : room;
        std::memcpy(piece.bytes.get() + piece.size, data, part);
        piece.size += part;
        data += part;
        size -= part;
        // Appending 20 MiB to a new writer queues two pieces, waits for the first and leaves 4 MiB
        // in it. An error of a queued write thus shows up in a later step or in Finish. The size
        // is reset after Wait, which compares it with what was written.
        if (piece.size == kPieceBytes) {
            Submit(piece);
            filling_ = 1 - filling_;
            // The other piece is filled next, once it is written.
            if (const int error = Wait(*pieces_[filling_]); error != 0 && error_ == 0)
                error_ = error;
            pieces_[filling_]->size = 0;
        }
    }
    return error_;
}

int DirectWriter::Finish() {
    for (auto& piece : pieces_)
        if (const int error = Wait(*piece); error != 0 && error_ == 0)
            error_ = error;
    Piece& last = *pieces_[filling_];
    if (error_ == 0 && last.size > 0) {
        // Direct writes need whole blocks: of 10000 bytes left, 8192 go out as they are, and the
        // other 1808 after O_DIRECT is switched off.
        const std::size_t aligned = last.size / kAlignment * kAlignment;
        error_ = WriteAt(last.bytes.get(), aligned, offset_);
        if (error_ == 0 && aligned < last.size) {
            StopBypassing();
            error_ = WriteAt(last.bytes.get() + aligned, last.size - aligned, offset_ + aligned);
        }
        offset_ += last.size;
        last.size = 0;
    }
    StopBypassing();
    return error_;
}

void DirectWriter::Submit(Piece& piece) {
    *piece.request = {};
    piece.request->aio_fildes = fd_;
    piece.request->aio_buf = piece.bytes.get();
    piece.request->aio_nbytes = piece.size;
    piece.request->aio_offset = static_cast<off_t>(offset_);
    // Kept for the fallback below, as offset_ moves on to the next piece at once.
    const std::uint64_t offset = offset_;
    offset_ += piece.size;
    piece.inFlight = ::aio_write(piece.request.get()) == 0;
    // Without the system's help the piece is written now.
    if (!piece.inFlight)
        if (const int error = WriteAt(piece.bytes.get(), piece.size, offset);
            error != 0 && error_ == 0)
            error_ = error;
}

int DirectWriter::Wait(Piece& piece) {
    if (!piece.inFlight)
        return 0;
    const aiocb* requests[] = {piece.request.get()};
    int error = 0;
    // A signal can end the suspend early, so the state is asked again.
    while ((error = ::aio_error(piece.request.get())) == EINPROGRESS)
        ::aio_suspend(requests, 1, nullptr);
    const ssize_t put = ::aio_return(piece.request.get());
    piece.inFlight = false;
    const auto offset = static_cast<std::uint64_t>(piece.request->aio_offset);
    if (error == 0 && put >= 0 && static_cast<std::size_t>(put) == piece.size)
        return 0;
    // A short write, or a refusal of the direct write: the rest is written
    // now, through the cache where the system would not do it around.
    const std::size_t done = error == 0 && put > 0 ? static_cast<std::size_t>(put) : 0;
    // EINVAL may just mean that direct writing is refused, so the whole piece is tried again;
    // other errors are final.
    if (error != 0 && error != EINVAL)
        return error;
    return WriteAt(piece.bytes.get() + done, piece.size - done, offset + done);
}

int DirectWriter::WriteAt(const char* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t put = ::pwrite(fd_, data, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        // The retry cannot repeat without end: StopBypassing clears direct_, so a second EINVAL is
        // returned.
        if (put < 0 && errno == EINVAL && direct_) {
            StopBypassing();
            continue;
        }
        if (put < 0)
            return errno;
        data += put;
        size -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return 0;
}

void DirectWriter::StopBypassing() {
    if (!direct_)
        return;
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_DIRECT);
    direct_ = false;
}

}  // namespace vibrel::files
