#include "apps/common/output_file.h"

#include "apps/common/direct_writer.h"
#include "apps/common/write_buffer.h"
#include "simhost/fileio/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <streambuf>
#include <system_error>

namespace fs = std::filesystem;

namespace vibrel::files {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
// Names another run of the program may hold at the same moment.
constexpr int kTemporaryAttempts = 100;
constexpr mode_t kFileMode = 0666;  // less the umask

std::string SystemMessage(int error) {
    return std::generic_category().message(error);
}

std::string CannotWrite(int error) {
    return "cannot be written (" + SystemMessage(error) + ")";
}

// Short, whatever the target's name: any name the file system allows for
// the target must leave room for the temporary.
std::string TemporaryName(int attempt) {
    static std::atomic<unsigned> counter{0};
    return ".vibrel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(attempt) + ".tmp";
}

std::string DescriptorPath(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// N, when `path` is N in a descriptor folder of this process: /proc/<pid>/fd
// or a thread's /proc/<pid>/task/<tid>/fd, by whatever links it is reached
// (/dev/fd, /proc/self, /proc/thread-self).
std::optional<int> DescriptorInFolder(const fs::path& path) {
    const std::string name = path.filename().string();
    if (name.empty() || name.size() > 9 ||
        name.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    std::error_code ec;
    const fs::path folder =
        fs::canonical(path.has_parent_path() ? path.parent_path() : fs::path("."), ec);
    if (ec || folder.filename() != "fd")
        return std::nullopt;
    const fs::path process = "/proc/" + std::to_string(::getpid());
    const fs::path owner = folder.parent_path();
    if (owner != process && owner.parent_path() != process / "task")
        return std::nullopt;
    return std::stoi(name);
}

}  // namespace

std::optional<int> DescriptorNamed(const fs::path& target, std::span<const int> shared) {
    // Each name on the way: the descriptor's own link leads to the file it
    // is open on, which is not to be replaced.
    fs::path path = target;
    for (int followed = 0;; ++followed) {
        if (const std::optional<int> descriptor = DescriptorInFolder(path))
            return descriptor;
        std::optional<fs::path> next = simhost::replaced_file::FollowLink(path);
        if (!next)
            break;
        if (followed == simhost::replaced_file::kMaxLinks)
            throw OutputFileError(target, CannotWrite(ELOOP));
        path = std::move(*next);
    }
    struct stat file {};
    if (::stat(target.c_str(), &file) != 0)
        return std::nullopt;
    for (const int descriptor : shared) {
        struct stat open {};
        if (::fstat(descriptor, &open) == 0 && open.st_dev == file.st_dev &&
            open.st_ino == file.st_ino)
            return descriptor;
    }
    return std::nullopt;
}

fs::path ResolvedTarget(const fs::path& target) {
    std::optional<fs::path> resolved = simhost::replaced_file::ResolveLinks(target);
    if (!resolved)
        throw OutputFileError(target, CannotWrite(ELOOP));
    return std::move(*resolved);
}

// Hands what a stream writes, in the stream buffer's large pieces, straight
// to the file: the stream's buffer is the only one its bytes pass through.
class OutputFile::StreamBuffer : public WriteBuffer {
public:
    explicit StreamBuffer(OutputFile& file) : file_(file) {}

protected:
    bool Put(const char* data, std::size_t size) override {
        try {
            file_.Append(data, size);
        } catch (const OutputFileError&) {
            return false;  // the stream turns bad; Finish says why
        }
        return true;
    }

private:
    OutputFile& file_;
};

OutputFile::OutputFile(fs::path target, Caching caching)
    : target_(std::move(target)), bypass_(caching == Caching::Bypassed) {
    // The buffer grows as the file does (to kBufferBytes at most): many files
    // are small, and a block taken whole for each is time lost.
    resolved_ = ResolvedTarget(target_);
    struct stat info {};
    if (::stat(resolved_.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
        throw OutputFileError(target_, "is not a regular file; it is never replaced");
    folder_ = resolved_.has_parent_path() ? resolved_.parent_path() : fs::path(".");
    OpenTemporary(folder_);
}

void OutputFile::OpenTemporary(const fs::path& folder) {
    // The unnamed file needs /proc to be linked in at the end.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kFileMode);
    if (fd_ >= 0 && ::access(DescriptorPath(fd_).c_str(), F_OK) == 0) {
        unnamed_ = true;
        return;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        temporary_ = folder / TemporaryName(attempt);
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        const int error = errno;
        temporary_.clear();
        throw OutputFileError(target_, CannotWrite(error));
    }
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temporary_.empty())
        ::unlink(temporary_.c_str());
}

std::ostream& OutputFile::Stream() {
    if (!stream_) {
        streamBuffer_ = std::make_unique<StreamBuffer>(*this);
        stream_ = std::make_unique<std::ostream>(streamBuffer_.get());
    }
    return *stream_;
}

void OutputFile::Write(const void* data, std::size_t size) {
    // What the stream holds comes first.
    if (streamBuffer_)
        streamBuffer_->pubsync();
    Append(static_cast<const char*>(data), size);
}

void OutputFile::Append(const char* data, std::size_t size) {
    if (!failure_.empty())
        throw OutputFileError(target_, failure_);
    written_ += size;
    if (direct_ == nullptr && bypass_ && written_ > kBufferBytes) {
        // The file has outgrown the buffer: from here on its bytes go around
        // the cache, the buffer's first. What went out before is the file's
        // start.
        const std::uint64_t start = written_ - size - buffer_.size();
        direct_ = std::make_unique<DirectWriter>(fd_, start);
        if (const int error = direct_->Append(buffer_.data(), buffer_.size()); error != 0)
            Fail(error);
        buffer_ = {};
    }
    if (direct_ != nullptr) {
        if (const int error = direct_->Append(data, size); error != 0)
            Fail(error);
        return;
    }
    if (buffer_.size() + size > kBufferBytes)
        Flush();
    if (size >= kBufferBytes)
        WriteAll(data, size);
    else
        buffer_.insert(buffer_.end(), data, data + size);
}

void OutputFile::Finish() {
    if (finished_)
        return;
    if (stream_)
        stream_->flush();
    if (!failure_.empty())
        throw OutputFileError(target_, failure_);
    if (fd_ < 0)
        throw OutputFileError(target_, "cannot be written (an earlier step failed)");
    if (stream_ && stream_->bad())
        throw OutputFileError(target_, "cannot be written (a write failed)");
    Flush();
    if (::fsync(fd_) != 0)
        Fail(errno);
    finished_ = true;
}

// The unnamed file gets a name only now, for the moment of the rename.
void OutputFile::Commit() {
    Finish();
    if (unnamed_) {
        for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
            temporary_ = folder_ / TemporaryName(attempt);
            if (::linkat(AT_FDCWD, DescriptorPath(fd_).c_str(), AT_FDCWD, temporary_.c_str(),
                         AT_SYMLINK_FOLLOW) == 0)
                break;
            const int error = errno;
            temporary_.clear();
            if (error != EEXIST)
                Fail(error);
        }
        if (temporary_.empty())
            Fail(EEXIST);
    }
    simhost::replaced_file::KeepMode(resolved_, fd_);
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        Fail(errno);
    if (::rename(temporary_.c_str(), resolved_.c_str()) != 0)
        Fail(errno);
    committed_ = true;
    // So the rename survives a power cut; a folder that cannot be synced
    // does not undo the write.
    const int folder = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void OutputFile::Flush() {
    if (direct_ != nullptr) {
        // Only Finish flushes a file written around the cache: its pieces
        // stay whole until the end.
        const int error = direct_->Finish();
        direct_.reset();
        bypass_ = false;
        if (error != 0)
            Fail(error);
        return;
    }
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::Fail(int error) {
    if (failure_.empty())
        failure_ = CannotWrite(error);
    throw OutputFileError(target_, failure_);
}

void OutputFile::WriteAll(const char* data, std::size_t size) {
    if (!failure_.empty())
        throw OutputFileError(target_, failure_);
    while (size > 0) {
        const ssize_t put = ::write(fd_, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            Fail(errno);
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

}  // namespace vibrel::files
