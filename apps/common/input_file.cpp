/*
 * Opens files and turns each open into either a checked descriptor or a filled-in failure. Both
 * ways in, by a path or by a name below a held folder, end in OpenFile::Checked, which looks at
 * the descriptor itself rather than at the name again. ReadWhole then weighs the size and reads
 * from that same descriptor. Names below a folder are split first, then resolved by openat2 or,
 * failing that, walked one part at a time. The low-level openers report through errno, so nothing
 * that could change it may come between an open and the check of its result.
 */
#include "apps/common/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#define VIBREL_HAVE_OPENAT2 1
#endif

namespace vibrel::files {

namespace {

// O_NONBLOCK: opening a FIFO or a terminal must not wait for a writer; a
// regular file ignores the flag.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// Process-wide and atomic, as readers on several threads may look at it while a test sets it.
std::atomic<bool> partByPartOnly{false};

std::string SystemMessage(int error) {
    return std::generic_category().message(error);
}

// Owns one descriptor and closes it at the end of its scope; -1 means none is held.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    // Swaps rather than closes: the old descriptor goes to `other`, and when that is a temporary
    // it is closed at the end of the statement.
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

ReadFailure Failure(ReadFailure::Kind kind, std::string reason) {
    return {kind, std::move(reason)};
}

// ENOTDIR counts as missing: for "a/b" where "a" is a plain file, no such file can exist. ELOOP
// and EXDEV are how the openers report a link refused and a path that leaves the folder.
ReadFailure FailureOfOpen(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:  // a file where a folder of the name should be
            return Failure(ReadFailure::Kind::Missing, "no such file");
        case ELOOP:
        case EXDEV:
            return Failure(ReadFailure::Kind::Outside, "a link or a way out of the folder");
        default:
            return Failure(ReadFailure::Kind::Unreadable,
                           "cannot be read (" + SystemMessage(error) + ")");
    }
}

// Reads everything of `file`, which must be of at most `maxBytes`.
std::optional<FileBytes> ReadWhole(std::optional<OpenFile> file, std::uintmax_t maxBytes,
                                   ReadFailure& failure) {
    // The opener has already filled in `failure`, so it is passed on untouched.
    if (!file)
        return std::nullopt;
    // Checked before the resize below, so that an oversized file costs no memory. A file of
    // exactly `maxBytes` is accepted.
    if (file->Size() > maxBytes) {
        failure = Failure(ReadFailure::Kind::TooLarge, "larger than the limit");
        return std::nullopt;
    }
    FileBytes bytes;
    bytes.identity = file->Identity();
    // The size is the one taken when the file was checked: bytes appended since are not read, and
    // an empty file succeeds without a read.
    bytes.bytes.resize(static_cast<std::size_t>(file->Size()));
    if (!file->ReadExactly(bytes.bytes.data(), bytes.bytes.size(), failure))
        return std::nullopt;
    return bytes;
}

// The parts of a relative name; false for an absolute name or "..".
bool SplitRelative(std::string_view relative, std::vector<std::string>& parts) {
    // A NUL byte is refused because the system calls take C strings and would silently open the
    // shorter name before it.
    if (relative.empty() || relative.front() == '/' ||
        relative.find('\0') != std::string_view::npos)
        return false;
    std::size_t begin = 0;
    // `<=` lets the loop run once more after a trailing slash: "a/" gives "a", then an empty part
    // at begin 2, which is dropped. Likewise "a//./b" gives "a" and "b".
    while (begin <= relative.size()) {
        std::size_t end = relative.find('/', begin);
        if (end == std::string_view::npos)
            end = relative.size();
        const std::string_view part = relative.substr(begin, end - begin);
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        begin = end + 1;
    }
    // A name that leaves no part, such as ".", names the folder itself and is refused.
    return !parts.empty();
}

#if defined(VIBREL_HAVE_OPENAT2)
// -1 with errno ENOSYS where the kernel (or a sandbox) lacks openat2.
int OpenBeneath(int folder, const std::string& relative) {
    open_how how{};
    how.flags = static_cast<std::uint64_t>(kReadFlags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // EAGAIN: the kernel saw a rename race on the way; a few tries, then
    // the name is taken as unreadable rather than waited on for ever.
    constexpr int kTries = 16;
    long fd = -1;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
        if (fd >= 0 || (errno != EINTR && errno != EAGAIN))
            break;
    }
    return static_cast<int>(fd);
}
#endif

// One part at a time, none of them followed if it is a link.
int OpenPartByPart(int folder, const std::vector<std::string>& parts) {
    // Holds the folder reached so far. It starts empty, so the caller's `folder` is used but never
    // closed here.
    Descriptor current;
    int at = folder;
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next =
            ::openat(at, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0) {
            // A link to a folder shows as "not a folder" on some systems.
            const int error = errno;
            // The failed part is looked at again without following it, so that a link is reported
            // as ELOOP, and thus Outside, instead of as a missing file. Otherwise the first error
            // is put back, since fstatat may have changed errno.
            struct stat info {};
            if (::fstatat(at, parts[i].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode))
                errno = ELOOP;
            else
                errno = error;
            return -1;
        }
        // Closes the previous folder, which is no longer needed once `next` has been opened from
        // it.
        current = Descriptor(next);
        at = next;
    }
    // The last part is opened as a file, not a folder; O_NOFOLLOW makes a link there fail with
    // ELOOP. `parts` must not be empty, which SplitRelative ensures.
    return ::openat(at, parts.back().c_str(), kReadFlags | O_NOFOLLOW);
}

}  // namespace

std::optional<OpenFile> OpenFile::Checked(int fd, ReadFailure& failure) {
    // Takes ownership before any check, so that each early return closes the descriptor.
    Descriptor owned(fd);
    if (fd < 0) {
        failure = FailureOfOpen(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        failure = FailureOfOpen(errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        failure = Failure(ReadFailure::Kind::NotRegular, "not a file");
        return std::nullopt;
    }
    // Release hands the descriptor over; without it `owned` would close it as the function
    // returns.
    OpenFile file(
        owned.Release(), static_cast<std::uint64_t>(info.st_size),
        {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)});
    return file;
}

OpenFile::OpenFile(OpenFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), identity_(other.identity_) {}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
    // The descriptor held before goes to `other`, whose destructor closes it.
    std::swap(fd_, other.fd_);
    size_ = other.size_;
    identity_ = other.identity_;
    return *this;
}

OpenFile::~OpenFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool OpenFile::ReadExactly(unsigned char* into, std::size_t size, ReadFailure& failure) {
    std::size_t done = 0;
    while (done < size) {
        // A read may return fewer bytes than asked for, so the loop goes on from `done` until the
        // whole size has arrived.
        const ssize_t got = ::read(fd_, into + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            failure = Failure(ReadFailure::Kind::Unreadable,
                              "cannot be read (" + SystemMessage(errno) + ")");
            return false;
        }
        if (got == 0) {
            failure = Failure(ReadFailure::Kind::Unreadable,
                              "cannot be read (it shrank while being read)");
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<OpenFile> OpenRegularFile(const std::filesystem::path& path, ReadFailure& failure) {
    return OpenFile::Checked(::open(path.c_str(), kReadFlags), failure);
}

void WalkPartByPartForTests(bool on) {
    partByPartOnly = on;
}

std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
}

std::optional<FileBytes> ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                         ReadFailure& failure) {
    return ReadWhole(OpenRegularFile(path, failure), maxBytes, failure);
}

FolderReader::FolderReader(const std::filesystem::path& folder) {
    // An empty path stands for the current folder, as the parent path of a bare file name is
    // empty.
    fd_ = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Kept because a constructor has no failure to fill in; Open reports it later, when errno has
    // long changed.
    openError_ = fd_ < 0 ? errno : 0;
}

FolderReader::~FolderReader() {
    if (fd_ >= 0)
        ::close(fd_);
}

std::optional<FileBytes> FolderReader::Read(std::string_view relative, std::uintmax_t maxBytes,
                                            ReadFailure& failure) const {
    return ReadWhole(Open(relative, failure), maxBytes, failure);
}

std::optional<OpenFile> FolderReader::Open(std::string_view relative, ReadFailure& failure) const {
    std::vector<std::string> parts;
    if (!SplitRelative(relative, parts)) {
        failure = Failure(ReadFailure::Kind::Outside, "outside the folder");
        return std::nullopt;
    }
    if (fd_ < 0) {
        failure = Failure(ReadFailure::Kind::Unreadable,
                          "cannot be read (the folder: " + SystemMessage(openError_) + ")");
        return std::nullopt;
    }
    int fd = -1;
#if defined(VIBREL_HAVE_OPENAT2)
    std::string joined;
    // Rebuilt from the parts, so both ways of opening get the same cleaned name, and one that ends
    // in a NUL, which a string_view need not.
    for (const std::string& part : parts)
        joined += (joined.empty() ? "" : "/") + part;
    fd = partByPartOnly ? -1 : OpenBeneath(fd_, joined);
    // These errors can mean that openat2 itself is unavailable or refused, so the name is tried
    // again by hand. Others, such as ELOOP or ENOENT, are answers about the name and stand.
    if (partByPartOnly || (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)))
        fd = OpenPartByPart(fd_, parts);
#else
    fd = OpenPartByPart(fd_, parts);
#endif
    return OpenFile::Checked(fd, failure);
}

}  // namespace vibrel::files
