/*
 * Undoes the settings a run stored if the run does not succeed. The constructor notes where the
 * settings file leads and what it holds, so it has to run before the command can save. Settle, or
 * the destructor if Settle was not reached, then calls PutBack, which acts only if this run saved
 * something and the file is still as that save left it. It then restores the old bytes, or removes
 * a file that was not there before.
 */
#include "apps/host/settings_guard.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "apps/common/output_file.h"
#include "apps/host/host_run.h"
#include "apps/host/shown_text.h"
#include "simhost/fileio/fileio.h"

namespace fs = std::filesystem;

namespace vibrel::host {

namespace {

// The file's bytes; none when it is missing; false when it cannot be told.
bool ReadState(const fs::path& file, std::optional<std::string>& bytes) {
    std::error_code ec;
    // A missing file may set `ec` as well, so not_found is tested before the error; otherwise a
    // first run without a settings file would count as unreadable.
    const fs::file_status status = fs::status(file, ec);
    if (status.type() == fs::file_type::not_found) {
        bytes.reset();
        return true;
    }
    if (ec || !fs::is_regular_file(status))
        return false;
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // For an empty file this sets the fail bit on `text`, not on `in`, so the file reads as "" and
    // stays distinct from a missing one, which is none.
    text << in.rdbuf();
    if (!in && !in.eof())
        return false;
    bytes = text.str();
    return true;
}

// What the name leads to; none for a loop of links.
std::optional<fs::path> Resolved(const fs::path& file) {
    try {
        return files::ResolvedTarget(file);
    } catch (const files::OutputFileError&) {
        return std::nullopt;
    }
}

}  // namespace

SettingsGuard::SettingsGuard(fs::path file, std::FILE* err) : file_(std::move(file)), err_(err) {
    const std::optional<fs::path> resolved = Resolved(file_);
    // True also when the file is missing: `before_` is then empty, and undoing means removing.
    // When it is false, nothing is put back.
    known_ = resolved && ReadState(*resolved, before_);
    if (resolved)
        resolved_ = *resolved;
}

SettingsGuard::~SettingsGuard() {
    // Covers leaving by an exception or an early return, before a status was settled.
    if (!settled_)
        PutBack();
}

void SettingsGuard::Settle(int status) {
    settled_ = true;
    if (status != kChanged)
        PutBack();
}

// Needs a save to have been recorded, since `saved` is used below without a test; PutBack makes
// sure of that first.
bool SettingsGuard::StillOurs(const fs::path& resolved) const {
    const std::string shown = Shown(file_.string());
    // PutBack passes an empty path when the name no longer resolves, which counts as another file
    // here.
    if (resolved != resolved_) {
        std::fprintf(err_,
                     "vibrel-host: the run did not succeed, but %s leads to another file than "
                     "at the start, so the settings are not put back\n",
                     shown.c_str());
        return false;
    }
    const std::optional<simhost::RegistrySave> saved = simhost::LastRegistrySave();
    struct stat info {};
    std::optional<std::string> now;
    // lstat does not follow a link put in the file's place. Device and inode catch a file replaced
    // by another, even one with the same text; comparing the text catches an edit made in place,
    // which keeps the inode.
    const bool same = ::lstat(resolved.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                      static_cast<std::uint64_t>(info.st_dev) == saved->device &&
                      static_cast<std::uint64_t>(info.st_ino) == saved->inode &&
                      ReadState(resolved, now) && now == saved->text;
    if (!same)
        std::fprintf(err_,
                     "vibrel-host: the run did not succeed, but %s was changed by another "
                     "program after this run stored its settings, so it is left as it is\n",
                     shown.c_str());
    return same;
}

// Also runs from the destructor, so a failure is printed and not thrown.
void SettingsGuard::PutBack() noexcept {
    settled_ = true;
    try {
        // A run that saved nothing has nothing to undo: a change is another's.
        if (!known_ || !simhost::LastRegistrySave())
            return;
        // Held until the function returns, so the check and the write or removal after it happen
        // under one lock.
        const simhost::RegistryFolderLock lock(resolved_);
        const std::optional<fs::path> resolved = Resolved(file_);
        if (!StillOurs(resolved.value_or(fs::path())))
            return;
        const std::string shown = Shown(file_.string());
        if (!before_) {
            std::error_code ec;
            fs::remove(*resolved, ec);
            if (ec)
                throw files::OutputFileError(file_, ec.message());
            std::fprintf(err_,
                         "vibrel-host: the run did not succeed, so %s, which it made, is removed\n",
                         shown.c_str());
            return;
        }
        // The name checked, not the name given: no link is followed that
        // was not there at the start.
        files::OutputFile out(*resolved);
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
