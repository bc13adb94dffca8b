// Where vibrel-host's results go, checked before anything is written: no
// result may replace another result, the settings file, the model or any file
// the model reads, nor anything but a regular file; `-` means standard
// output. Files are compared by identity, so a second name, a hard link or a
// symbolic link to a file is the file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apps/common/input_file.h"
#include "apps/host/cli.h"

namespace vibrel::host {

// The name that stands for standard output.
inline constexpr const char* kStandardOutput = "-";

struct Destination {
    ResultKind kind;
    const char* option;  // "-o", "--keys", ...
    std::filesystem::path path;
    bool toStandardOutput = false;
};

// The results asked for, in the order the host writes them.
struct Destinations {
    std::vector<Destination> all;
    bool AnyToStandardOutput() const;
};

// Checks every result against the others, the settings file `registry` (none
// when empty) and `inputs` (the model first). Throws UsageError.
void CheckDestinations(const Destinations& destinations,
                       const std::vector<vibrel::files::FileIdentity>& inputs,
                       const std::filesystem::path& registry);

// The settings file may be none of the files the model reads. Throws
// UsageError.
void CheckRegistryIsNoInput(const std::filesystem::path& registry, const char* namedBy,
                            const std::vector<vibrel::files::FileIdentity>& inputs);

}  // namespace vibrel::host
