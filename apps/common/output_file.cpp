#include "apps/common/output_file.h"

#include <fcntl.h>
#include <unistd.h>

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

}  // namespace

// Hands what a stream writes to the file's own buffer.
class OutputFile::StreamBuffer : public std::streambuf {
public:
    explicit StreamBuffer(OutputFile& file) : file_(file) {}

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        try {
            file_.Write(data, static_cast<std::size_t>(size));
        } catch (const OutputFileError&) {
            return 0;  // the stream turns bad; Finish says why
        }
        return size;
    }

private:
    OutputFile& file_;
};

OutputFile::OutputFile(fs::path target) : target_(std::move(target)) {
    buffer_.reserve(kBufferBytes);
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
        std::string name = ".";
        name += target_.filename().string();
        name += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
        temporary_ = folder / name;
        fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
        if (fd_ >= 0 || errno != EEXIST)
            break;
    }
    if (fd_ < 0)
        throw OutputFileError(target_, "cannot be written (" + SystemMessage(errno) + ")");
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_)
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
    const auto* bytes = static_cast<const char*>(data);
    written_ += size;
    if (buffer_.size() + size > kBufferBytes)
        Flush();
    if (size >= kBufferBytes)
        WriteAll(bytes, size);
    else
        buffer_.insert(buffer_.end(), bytes, bytes + size);
}

void OutputFile::Finish() {
    if (finished_)
        return;
    if (fd_ < 0)
        throw OutputFileError(target_, "cannot be written (an earlier step failed)");
    if (stream_ && stream_->bad())
        throw OutputFileError(target_, "cannot be written (a write failed)");
    Flush();
    if (::fsync(fd_) != 0)
        throw OutputFileError(target_, "cannot be written (" + SystemMessage(errno) + ")");
    const int closed = ::close(fd_);
    fd_ = -1;
    if (closed != 0)
        throw OutputFileError(target_, "cannot be written (" + SystemMessage(errno) + ")");
    finished_ = true;
}

void OutputFile::Commit() {
    Finish();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0)
        throw OutputFileError(target_, "cannot be written (" + SystemMessage(errno) + ")");
    committed_ = true;
}

void OutputFile::Flush() {
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void OutputFile::WriteAll(const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd_, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            throw OutputFileError(target_, "cannot be written (" + SystemMessage(errno) + ")");
        data += put;
        size -= static_cast<std::size_t>(put);
    }
}

}  // namespace vibrel::files
