// Reading the user's files for the host programs: a whole regular file read
// from the one descriptor that was checked, and files below a folder reached
// without following any link on the way, so that a file swapped for a link
// while it is read never brings in bytes from elsewhere. Files are told apart
// by identity (device and inode), not by name. The only place in the apps
// that asks the operating system about files it reads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vibrel::files {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// What a file holds, with the identity of the file it was read from.
struct FileBytes {
    std::vector<unsigned char> bytes;
    FileIdentity identity;
};

// Why a file was not read; `reason` is ready to follow the file's name.
struct ReadFailure {
    enum class Kind {
        Missing,     // no such file
        Outside,     // a link or ".." on the way, or an absolute name
        NotRegular,  // a folder, a device, a FIFO ...
        TooLarge,    // larger than the limit given
        Unreadable,  // anything else; `reason` holds the system's words
    };
    Kind kind = Kind::Unreadable;
    std::string reason;
};

// A regular file held open: its size and identity are those of the one
// descriptor that was checked, and every byte read comes from it, in order.
// Readers that place parts of a file in memory of their own (a GLB file's
// chunks) read it piece by piece, so that no byte is copied twice.
class OpenFile {
public:
    OpenFile(OpenFile&& other) noexcept;
    OpenFile& operator=(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile();

    std::uint64_t Size() const { return size_; }
    const FileIdentity& Identity() const { return identity_; }

    // Reads the next `size` bytes into `into`; false, with `failure` set, when
    // a read fails or the file ends before them (it shrank meanwhile).
    bool ReadExactly(unsigned char* into, std::size_t size, ReadFailure& failure);

private:
    friend class FolderReader;
    friend std::optional<OpenFile> OpenRegularFile(const std::filesystem::path&, ReadFailure&);
    // Takes `fd` over; nothing when it is no regular file.
    static std::optional<OpenFile> Checked(int fd, ReadFailure& failure);
    OpenFile(int fd, std::uint64_t size, FileIdentity identity)
        : fd_(fd), size_(size), identity_(identity) {}

    int fd_ = -1;
    std::uint64_t size_ = 0;
    FileIdentity identity_;
};

// Opens the regular file `path` (links followed: the user named it). Never
// blocks on a FIFO or device; nothing is read yet, so that its size can be
// weighed first.
std::optional<OpenFile> OpenRegularFile(const std::filesystem::path& path, ReadFailure& failure);

// The identity of what `path` names, links followed; nothing when it does not
// exist or cannot be looked at.
std::optional<FileIdentity> IdentityOf(const std::filesystem::path& path);

// Reads the regular file `path` (links followed: the user named it) of at
// most `maxBytes`. Never blocks on a FIFO or device.
std::optional<FileBytes> ReadRegularFile(const std::filesystem::path& path, std::uintmax_t maxBytes,
                                         ReadFailure& failure);

// A folder held open, so that every file read below it is found from the
// same folder whatever happens to its name meanwhile.
class FolderReader {
public:
    // Opens `folder` (links in its own path followed); a folder that cannot
    // be opened makes every Read fail as Unreadable.
    explicit FolderReader(const std::filesystem::path& folder);
    ~FolderReader();
    FolderReader(const FolderReader&) = delete;
    FolderReader& operator=(const FolderReader&) = delete;

    // Reads the regular file `relative` names below the folder, following no
    // link in any of its parts; ".." and absolute names are Outside.
    std::optional<FileBytes> Read(std::string_view relative, std::uintmax_t maxBytes,
                                  ReadFailure& failure) const;

    // Opens that file the same way without reading it.
    std::optional<OpenFile> Open(std::string_view relative, ReadFailure& failure) const;

private:
    int fd_ = -1;
    int openError_ = 0;
};

// Tests: walk part by part even where the kernel resolves beneath a folder
// itself, so that both ways are checked on one machine.
void WalkPartByPartForTests(bool on);

}  // namespace vibrel::files
