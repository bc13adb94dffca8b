// A file the host programs write beside its target under a temporary name
// and rename into place only once it is complete, so the target is never
// seen half-written and an existing one survives a failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vibrel::files {

// What could not be done with the file; `Reason()` is the system's words.
class OutputFileError : public std::runtime_error {
public:
    OutputFileError(std::filesystem::path target, std::string reason)
        : std::runtime_error(target.string() + ": " + reason),
          target_(std::move(target)),
          reason_(std::move(reason)) {}
    const std::filesystem::path& Target() const { return target_; }
    const std::string& Reason() const { return reason_; }

private:
    std::filesystem::path target_;
    std::string reason_;
};

class OutputFile {
public:
    // Creates the temporary (never an existing file) in the target's folder.
    // Throws OutputFileError.
    explicit OutputFile(std::filesystem::path target);
    // An uncommitted file takes its temporary with it.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Buffered; throws OutputFileError.
    void Write(const void* data, std::size_t size);
    void Write(std::string_view text) { Write(text.data(), text.size()); }
    std::uint64_t Written() const { return written_; }
    // The same file as a stream, for writers that take one. A failure
    // shows as the stream's bad state and is thrown by Finish.
    std::ostream& Stream();

    // Flushes, syncs and closes the temporary. Throws OutputFileError.
    void Finish();
    // Finishes if not yet done and renames the temporary over the target.
    void Commit();

private:
    class StreamBuffer;

    void Flush();
    void WriteAll(const char* data, std::size_t size);

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    int fd_ = -1;
    bool finished_ = false;  // complete on disk, waiting for the rename
    bool committed_ = false;
    std::uint64_t written_ = 0;
    std::vector<char> buffer_;
    std::unique_ptr<StreamBuffer> streamBuffer_;
    std::unique_ptr<std::ostream> stream_;
};

}  // namespace vibrel::files
