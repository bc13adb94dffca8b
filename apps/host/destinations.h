// Where vibrel-host's results go, checked before anything is written: no
// result may replace another result, the settings file, the model or any file
// the model reads, nor anything but a regular file; `-` means standard
// output. Files are compared by identity, so a second name, a hard link or a
// symbolic link to a file is the file. A name of an open descriptor of the
// program (/dev/stdout, /dev/fd/N, the file standard output is open on) is
// written through that descriptor, as `-` is: what the shell opened, perhaps
// to append to, is never replaced.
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
    int descriptor = -1;  // the one it is written through; -1 for a file
    bool ThroughDescriptor() const { return descriptor >= 0; }
};

// The results asked for, in the order the host writes them, and the
// descriptors the program prints to.
struct Destinations {
    Destinations(int out, int err) : standardOutput(out), standardError(err) {}

    // Adds the result, with the descriptor its name leads to. Throws
    // UsageError for a descriptor that is not open for writing, and for the
    // scene through one (it is written to a file of its own).
    void Add(ResultKind kind, const char* option, const std::filesystem::path& path);
    bool AnyThrough(int descriptor) const;
    // "standard output", "standard error" or "descriptor N", for messages.
    std::string DescriptorText(int descriptor) const;

    std::vector<Destination> all;
    int standardOutput;
    int standardError;
};

// Checks every result against the others, the settings file `registry` (none
// when empty; `namedBy` says who named it) and `inputs` (the model first).
// The settings file may be no open descriptor either. Throws UsageError.
void CheckDestinations(const Destinations& destinations,
                       const std::vector<vibrel::files::FileIdentity>& inputs,
                       const std::filesystem::path& registry, const char* namedBy);

// The settings file may be none of the files the model reads. Throws
// UsageError.
void CheckRegistryIsNoInput(const std::filesystem::path& registry, const char* namedBy,
                            const std::vector<vibrel::files::FileIdentity>& inputs);

}  // namespace vibrel::host
