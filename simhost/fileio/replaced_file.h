// What a file written in place of another keeps of it on POSIX systems: the
// links of its last part followed, so that a link stays a link and its
// target gets the new contents, and the replaced file's mode and group. The
// settings file and the host programs' outputs are replaced alike.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <system_error>

namespace simhost::replaced_file {

// As many links as the kernel follows in one name.
inline constexpr int kMaxLinks = 40;

// The next name along a link, or none when `path` is no link.
inline std::optional<std::filesystem::path> FollowLink(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)) || ec)
        return std::nullopt;
    const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
    if (ec)
        return std::nullopt;
    return link.is_absolute() ? link : path.parent_path() / link;
}

// The file a write to `file` replaces; none for a loop of links.
inline std::optional<std::filesystem::path> ResolveLinks(const std::filesystem::path& file) {
    std::filesystem::path path = file;
    for (int followed = 0; followed <= kMaxLinks; ++followed) {
        std::optional<std::filesystem::path> next = FollowLink(path);
        if (!next)
            return path;
        path = std::move(*next);
    }
    return std::nullopt;
}

// The new file open on `fd` takes the mode and, where the user may set it,
// the group of `replaced`; without that group the group's bits go, so that
// no one gains a read, and set-id bits are not carried over. A new file
// keeps 0666 less the umask.
inline void KeepMode(const std::filesystem::path& replaced, int fd) {
    struct stat info {};
    if (::stat(replaced.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return;
    struct stat own {};
    mode_t mode = info.st_mode & 01777;
    if (::fstat(fd, &own) == 0 && own.st_gid != info.st_gid &&
        ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0)
        mode &= ~static_cast<mode_t>(S_IRWXG);
    ::fchmod(fd, mode);
}

}  // namespace simhost::replaced_file
