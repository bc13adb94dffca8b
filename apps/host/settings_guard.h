// A run of vibrel-host that does not end well leaves the settings file as
// it found it. The plug-in stores its settings at every press of OK, as it
// must in the host, where the dialog then stays open for the user to mend
// the entry; vibrel-host has no one at the dialog, and a failed run's
// entries would otherwise be where every later run starts.
//
// Only the run's own change is undone: another run may have saved its
// settings since (a later run that succeeded must keep them), and the name
// may lead elsewhere now (a link put in its place), so the file is put back
// only while it is still the very file this run's save made, holding what
// it wrote, and the name leads where it led at the start; the check and the
// write hold the lock every save takes.
#pragma once

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

namespace vibrel::host {

class SettingsGuard {
public:
    // Takes the file's bytes as they are now (or notes that it is missing).
    // `err` is where the one line goes that says it was put back.
    SettingsGuard(std::filesystem::path file, std::FILE* err);
    // Unless the run was kept, puts back what changed.
    ~SettingsGuard();
    SettingsGuard(const SettingsGuard&) = delete;
    SettingsGuard& operator=(const SettingsGuard&) = delete;

    // The run ended with `status`: kChanged keeps what the plug-in stored,
    // any other puts the file back byte for byte as it was, now, or says
    // in one line why it does not.
    void Settle(int status);

private:
    void PutBack() noexcept;
    // Whether the file may be put back; says why not when it may not.
    bool StillOurs(const std::filesystem::path& resolved) const;

    std::filesystem::path file_;
    std::filesystem::path resolved_;  // what the name led to at the start
    std::FILE* err_;
    bool settled_ = false;
    std::optional<std::string> before_;  // none: there was no file
    bool known_ = false;                 // before_ could be read; set after it
};

}  // namespace vibrel::host
