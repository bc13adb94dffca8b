// A file the host programs write beside its target and rename into place
// only once it is complete, so the target is never seen half-written and an
// existing one survives a failure. The file being written has no name (an
// unnamed temporary, named only for the rename), so a run that is killed
// leaves nothing behind; where the file system refuses unnamed files, a short
// named temporary takes its place. A link given as the target is written
// through: its target is replaced, in the target's folder, and the link stays.
// A replaced file keeps its mode and group; a new one gets 0666 less the
// umask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vibrel::files {

class DirectWriter;

// What could not be done with the file; `Reason()` is the system's words.
class OutputFileError : public std::runtime_error {
public:
    OutputFileError(const std::filesystem::path& target, std::string reason)
        : std::runtime_error(target.string() + ": " + reason), reason_(std::move(reason)) {}
    const std::string& Reason() const { return reason_; }

private:
    std::string reason_;
};

// The file a write to `target` replaces: links in its last part followed.
// Throws OutputFileError for a loop of links.
std::filesystem::path ResolvedTarget(const std::filesystem::path& target);

// The open descriptor of this process that `target` names, to be written
// through rather than replaced: a name in the process's own descriptor
// folder (/dev/fd/N, /proc/self/fd/N and /dev/stdout, or a link to one of
// them), or any name of the file that one of `shared` (standard output and
// error) is open on. None for a file to be replaced; the descriptor need
// not be open. Throws OutputFileError for a loop of links.
std::optional<int> DescriptorNamed(const std::filesystem::path& target,
                                   std::span<const int> shared);

// Whether a large file's bytes stay in the system's file cache after they
// are written. A file read again at once (the key arrays that Blender reads)
// keeps them; one written for later (the scenes, the key CSV) bypasses the
// cache where the file system allows it: a file of hundreds of megabytes
// then costs no cache pages, whose provision is most of a write's time on a
// busy machine, and the final sync has nothing left to write back.
enum class Caching { Kept, Bypassed };

class OutputFile {
public:
    // Creates the temporary (never an existing file) in the folder of the
    // resolved target. An existing target that is not a regular file (a
    // folder, a FIFO, a device) is refused. Throws OutputFileError.
    explicit OutputFile(std::filesystem::path target, Caching caching = Caching::Kept);
    // An uncommitted file takes its temporary with it.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Buffered; throws OutputFileError.
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    std::uint64_t Written() const { return written_; }
    // The same file as a stream, for writers that take one. A failure
    // shows as the stream's bad state and is thrown by Finish. Its bytes
    // wait in the stream's buffer; Write and Finish put them first.
    std::ostream& Stream();

    // Flushes and syncs the temporary. Throws OutputFileError, with the
    // reason of the first write that failed.
    void Finish();
    // Finishes if not yet done and puts the file in place of the target.
    void Commit();

private:
    class StreamBuffer;

    // `size` bytes after those written so far, through the buffer or the
    // stage.
    void Append(const char* data, std::size_t size);
    void Flush();
    void WriteAll(const char* data, std::size_t size);
    [[noreturn]] void Fail(int error);
    void OpenTemporary(const std::filesystem::path& folder);

    std::filesystem::path target_;    // as given, for messages
    std::filesystem::path resolved_;  // the file replaced
    std::filesystem::path folder_;
    std::filesystem::path temporary_;  // empty while the file has no name
    bool unnamed_ = false;
    int fd_ = -1;
    std::string failure_;    // the first write error
    bool finished_ = false;  // complete on disk, waiting for the rename
    bool committed_ = false;
    std::uint64_t written_ = 0;
    std::vector<char> buffer_;
    // A file written around the cache, once it outgrows the buffer.
    bool bypass_ = false;
    std::unique_ptr<DirectWriter> direct_;
    std::unique_ptr<StreamBuffer> streamBuffer_;
    std::unique_ptr<std::ostream> stream_;
};

}  // namespace vibrel::files
