#include "apps/host/settings_guard.h"

#include <fstream>
#include <sstream>
#include <system_error>

#include "apps/common/output_file.h"
#include "apps/host/host_run.h"
#include "apps/host/shown_text.h"

namespace fs = std::filesystem;

namespace vibrel::host {

namespace {

// The file's bytes; none when it is missing; false when it cannot be told.
bool ReadState(const fs::path& file, std::optional<std::string>& bytes) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        bytes.reset();
        return true;
    }
    if (ec || !fs::is_regular_file(status))
        return false;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof())
        return false;
    bytes = text.str();
    return true;
}

}  // namespace

SettingsGuard::SettingsGuard(fs::path file, std::FILE* err)
    : file_(std::move(file)), err_(err), known_(ReadState(file_, before_)) {}

SettingsGuard::~SettingsGuard() {
    if (!settled_)
        PutBack();
}

void SettingsGuard::Settle(int status) {
    settled_ = true;
    if (status != kChanged)
        PutBack();
}

void SettingsGuard::PutBack() noexcept {
    settled_ = true;
    try {
        std::optional<std::string> now;
        if (!known_ || !ReadState(file_, now) || now == before_)
            return;
        const std::string shown = Shown(file_.string());
        if (!before_) {
            std::error_code ec;
            fs::remove(file_, ec);
            if (ec)
                throw files::OutputFileError(file_, ec.message());
            std::fprintf(err_,
                         "vibrel-host: the run did not succeed, so %s, which it made, is removed\n",
                         shown.c_str());
            return;
        }
        files::OutputFile out(file_);
        out.Write(*before_);
        out.Commit();
        std::fprintf(
            err_, "vibrel-host: the run did not succeed, so %s keeps the settings it had before\n",
            shown.c_str());
    } catch (const std::exception& error) {
        std::fprintf(err_, "vibrel-host: the settings the failed run stored stay: %s\n",
                     Shown(error.what()).c_str());
    }
}

}  // namespace vibrel::host
