// Whole-file writes through a synced temporary (unnamed until the rename
// where the system allows), and moves that refuse to replace. The OS calls
// sit in the small Os* functions so that a Windows build only swaps those.

#include "simhost/fileio/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <mutex>
#include <system_error>

#if !defined(_WIN32)
#include "simhost/fileio/replaced_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace simhost::detail {
namespace {

struct Faults {
    std::mutex mutex;
    AtomicFileFaults faults;
};

Faults& TheFaults() {
    static Faults faults;
    return faults;
}

AtomicFileFaults CurrentFaults() {
    Faults& f = TheFaults();
    std::lock_guard lock(f.mutex);
    return f.faults;
}

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

#if !defined(_WIN32)

using Handle = int;

// A file that did not exist before, only ours; false with errno otherwise.
bool OsCreateNew(const fs::path& path, Handle& handle, int& error) {
    handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errno;
    return handle >= 0;
}

bool OsWriteAll(Handle handle, std::string_view data, int& error) {
    while (!data.empty()) {
        const ssize_t written = ::write(handle, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool OsSync(Handle handle, int& error) {
    while (::fsync(handle) != 0) {
        if (errno == EINTR)
            continue;
        error = errno;
        return false;
    }
    return true;
}

bool OsClose(Handle handle, int& error) {
    if (::close(handle) == 0)
        return true;
    error = errno;
    return false;
}

// So the rename itself survives a power cut; a folder that cannot be synced
// does not undo a write that already happened, hence no error.
void OsSyncFolder(const fs::path& folder) {
    const Handle handle =
        ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0)
        return;
    ::fsync(handle);
    ::close(handle);
}

long OsProcessId() {
    return static_cast<long>(::getpid());
}

std::string DescriptorPath(Handle handle) {
    return "/proc/self/fd/" + std::to_string(handle);
}

// A file without a name in `folder`, so that a process killed while writing
// leaves nothing behind; false where the file system (or a missing /proc,
// needed to name it later) refuses, and a named temporary is used instead.
bool OsCreateUnnamed(const fs::path& folder, Handle& handle) {
    handle = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (handle < 0)
        return false;
    if (::access(DescriptorPath(handle).c_str(), F_OK) == 0)
        return true;
    ::close(handle);
    return false;
}

bool OsNameUnnamed(Handle handle, const fs::path& name, int& error) {
    if (::linkat(AT_FDCWD, DescriptorPath(handle).c_str(), AT_FDCWD, name.c_str(),
                 AT_SYMLINK_FOLLOW) == 0)
        return true;
    error = errno;
    return false;
}

bool OsResolveLinks(const fs::path& file, fs::path& resolved, std::string& reason) {
    const std::optional<fs::path> target = replaced_file::ResolveLinks(file);
    if (!target) {
        reason = "cannot follow its links (" + ErrorText(ELOOP) + ")";
        return false;
    }
    resolved = *target;
    return true;
}

void OsKeepMode(const fs::path& replaced, Handle handle) {
    replaced_file::KeepMode(replaced, handle);
}

// A hard link fails when the name is taken, which a rename would not; the
// plain rename is only for file systems without hard links.
MoveResult OsMoveWithoutReplacing(const fs::path& from, const fs::path& to, std::string& reason) {
    if (::link(from.c_str(), to.c_str()) == 0) {
        if (::unlink(from.c_str()) == 0)
            return MoveResult::Moved;
        reason = ErrorText(errno);
        return MoveResult::Failed;
    }
    const int error = errno;
    if (error == EEXIST)
        return MoveResult::TargetExists;
    if (error != EPERM && error != ENOTSUP && error != EXDEV) {
        reason = ErrorText(error);
        return MoveResult::Failed;
    }
    std::error_code ec;
    if (fs::exists(fs::symlink_status(to, ec)))
        return MoveResult::TargetExists;
    fs::rename(from, to, ec);
    if (!ec)
        return MoveResult::Moved;
    reason = ec.message();
    return MoveResult::Failed;
}

#else

using Handle = int;

bool OsCreateNew(const fs::path& path, Handle& handle, int& error) {
    handle =
        ::_wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    error = errno;
    return handle >= 0;
}

bool OsWriteAll(Handle handle, std::string_view data, int& error) {
    while (!data.empty()) {
        const unsigned chunk =
            data.size() > 0x40000000u ? 0x40000000u : static_cast<unsigned>(data.size());
        const int written = ::_write(handle, data.data(), chunk);
        if (written < 0) {
            error = errno;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool OsSync(Handle handle, int& error) {
    if (::_commit(handle) == 0)
        return true;
    error = errno;
    return false;
}

bool OsClose(Handle handle, int& error) {
    if (::_close(handle) == 0)
        return true;
    error = errno;
    return false;
}

void OsSyncFolder(const fs::path&) {}

long OsProcessId() {
    return static_cast<long>(::_getpid());
}

bool OsCreateUnnamed(const fs::path&, Handle&) {
    return false;
}

bool OsNameUnnamed(Handle, const fs::path&, int& error) {
    error = ENOSYS;
    return false;
}

bool OsResolveLinks(const fs::path& file, fs::path& resolved, std::string&) {
    resolved = file;
    return true;
}

void OsKeepMode(const fs::path&, Handle) {}

MoveResult OsMoveWithoutReplacing(const fs::path& from, const fs::path& to, std::string& reason) {
    if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return MoveResult::Moved;
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return MoveResult::TargetExists;
    }
    reason = std::system_category().message(static_cast<int>(error));
    return MoveResult::Failed;
}

#endif

// A name in the target's folder that no other writer, in this process or
// another, is using at the same moment; short whatever the target's name, so
// that any name the file system allows for the target can be written.
fs::path TemporaryName(const fs::path& file, unsigned attempt) {
    static std::atomic<unsigned long> counter{0};
    // Appended, not prepended to a temporary string: GCC 12 warns falsely
    // (-Wrestrict) on "text" + std::string in optimised builds.
    std::string name = ".";
    name.append(std::to_string(OsProcessId())).append(".");
    name.append(std::to_string(++counter)).append(".");
    name.append(std::to_string(attempt)).append(".tmp");
    return file.parent_path() / name;
}

bool CreateTemporary(const fs::path& file, fs::path& temporary, Handle& handle,
                     std::string& reason) {
    constexpr unsigned kAttempts = 16;
    int error = 0;
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        temporary = TemporaryName(file, attempt);
        if (OsCreateNew(temporary, handle, error))
            return true;
        if (error != EEXIST)
            break;
    }
    reason = "cannot create a temporary file next to it (" + ErrorText(error) + ")";
    return false;
}

// Gives the unnamed file a temporary name beside `file`, for the rename.
bool NameTemporary(const fs::path& file, Handle handle, fs::path& temporary, std::string& reason) {
    constexpr unsigned kAttempts = 16;
    int error = 0;
    for (unsigned attempt = 0; attempt < kAttempts; ++attempt) {
        temporary = TemporaryName(file, attempt);
        if (OsNameUnnamed(handle, temporary, error))
            return true;
        if (error != EEXIST)
            break;
    }
    temporary.clear();
    reason = "cannot name the new file next to it (" + ErrorText(error) + ")";
    return false;
}

}  // namespace

bool WriteFileAtomically(const fs::path& named, std::string_view contents, std::string& reason) {
    fs::path file;
    if (!OsResolveLinks(named, file, reason))
        return false;
    const AtomicFileFaults faults = CurrentFaults();
    fs::path temporary;  // empty while the file has no name
    Handle handle{};
    const bool unnamed = OsCreateUnnamed(file.parent_path(), handle);
    if (!unnamed && !CreateTemporary(file, temporary, handle, reason))
        return false;

    int error = 0;
    bool ok = true;
    if (faults.failWrite) {
        reason = "writing failed (injected failure)";
        ok = false;
    } else if (!OsWriteAll(handle, contents, error)) {
        reason = "writing failed (" + ErrorText(error) + ")";
        ok = false;
    } else if (!OsSync(handle, error)) {
        reason = "flushing to disk failed (" + ErrorText(error) + ")";
        ok = false;
    }
    if (ok && unnamed && !NameTemporary(file, handle, temporary, reason))
        ok = false;
    if (ok)
        OsKeepMode(file, handle);
    // Close errors count too: some file systems only report a lost write here.
    if (!OsClose(handle, error) && ok) {
        reason = "closing failed (" + ErrorText(error) + ")";
        ok = false;
    }

    std::error_code ec;
    if (ok) {
        if (faults.failRename) {
            reason = "replacing the file failed (injected failure)";
            ok = false;
        } else {
            fs::rename(temporary, file, ec);
            if (ec) {
                reason = "replacing the file failed (" + ec.message() + ")";
                ok = false;
            }
        }
    }
    if (!ok) {
        if (!temporary.empty())
            fs::remove(temporary, ec);
        return false;
    }
    OsSyncFolder(file.parent_path());
    return true;
}

MoveResult MoveWithoutReplacing(const fs::path& from, const fs::path& to, std::string& reason) {
    if (CurrentFaults().failMove) {
        reason = "injected failure";
        return MoveResult::Failed;
    }
    return OsMoveWithoutReplacing(from, to, reason);
}

void SetAtomicFileFaults(const AtomicFileFaults& faults) {
    Faults& f = TheFaults();
    std::lock_guard lock(f.mutex);
    f.faults = faults;
}

}  // namespace simhost::detail
