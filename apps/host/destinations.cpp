/*
 * Settles where results go before any of them is written. Add decides for one result whether its
 * name leads to an open descriptor or to a file, and stores it in the list that CheckDestinations
 * later walks, so the additions come first. The check takes the results that go through
 * descriptors before those that go to files, comparing them with the model's files, the settings
 * file and one another. Two files that exist are compared by identity, and a name with nothing
 * behind it yet by its resolved path. A conflict ends in a UsageError that names the option and
 * the path.
 */
#include "apps/host/destinations.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "apps/common/output_file.h"
#include "apps/host/cli.h"

namespace fs = std::filesystem;
using vibrel::files::FileIdentity;

namespace vibrel::host {

namespace {

// A file as far as can be told before it is written: its identity when it
// exists, and its name in a folder with every link resolved.
struct Place {
    // Empty for a name with no file yet, and for a descriptor that is not on a regular file.
    std::optional<FileIdentity> identity;
    // Left empty by PlaceOfDescriptor, so such a place can match only by identity.
    fs::path path;
};

// A bare name such as "keys.csv" has no parent path; "." stands in, because an empty path would
// fail the folder test in CheckOne.
fs::path FolderOf(const fs::path& resolved) {
    return resolved.has_parent_path() ? resolved.parent_path() : fs::path(".");
}

Place PlaceOf(const fs::path& resolved) {
    Place place;
    place.identity = vibrel::files::IdentityOf(resolved);
    std::error_code ec;
    const fs::path folder = FolderOf(resolved);
    // Only the folder is made canonical and the file name is put back after it, as the file itself
    // may not exist yet. Run in /work, "keys.csv" and "./keys.csv" both become /work/keys.csv. If
    // the folder cannot be resolved it is used as given.
    fs::path canonical = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    place.path = (ec ? folder : canonical) / resolved.filename();
    return place;
}

bool Same(const Place& a, const Place& b) {
    // Identity decides alone when both files exist, so two hard links with different paths are the
    // same file. Paths count only when at least one side has no identity.
    if (a.identity && b.identity)
        return *a.identity == *b.identity;
    return a.path == b.path;
}

// What the place is among the files the model is read from, for a message;
// nullptr when it is none of them.
const char* InputRole(const Place& place, const std::vector<FileIdentity>& inputs) {
    // The index picks the wording, so the model must come first in `inputs`. A place without an
    // identity matches nothing here.
    for (std::size_t i = 0; i < inputs.size(); ++i)
        if (place.identity && *place.identity == inputs[i])
            return i == 0 ? "the model itself" : "a file the model reads";
    return nullptr;
}

std::string Named(const Destination& d) {
    return std::string(d.option) + " " + d.path.string();
}

// The folder must exist, and what the name leads to must be a regular file
// or nothing yet.
Place CheckOne(const Destination& d) {
    fs::path resolved;
    try {
        resolved = vibrel::files::ResolvedTarget(d.path);
    } catch (const vibrel::files::OutputFileError& error) {
        // The option goes in front because the error from resolving the name does not know which
        // result it was for.
        throw UsageError(std::string(d.option) + " " + error.what());
    }
    std::error_code ec;
    const fs::path folder = FolderOf(resolved);
    if (!fs::is_directory(folder, ec))
        throw UsageError(Named(d) + ": the folder " + folder.string() + " does not exist");
    // A name that leads to nothing yet passes both tests below: its status is neither a folder nor
    // an existing file.
    const fs::file_status status = fs::status(resolved, ec);
    if (fs::is_directory(status))
        throw UsageError(Named(d) + " is a folder");
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw UsageError(Named(d) +
                         " is not a regular file (a device, a FIFO or a socket); it is never "
                         "replaced");
    return PlaceOf(resolved);
}

// The descriptor `path` leads to, as DescriptorNamed finds it; -1 for none.
int DescriptorOf(const fs::path& path, const Destinations& destinations, const char* option) {
    // Both streams the program prints to are handed over, so that a name for the file one of them
    // is open on can lead to that descriptor too.
    const std::array<int, 2> shared = {destinations.standardOutput, destinations.standardError};
    try {
        const std::optional<int> descriptor = vibrel::files::DescriptorNamed(path, shared);
        return descriptor ? *descriptor : -1;
    } catch (const vibrel::files::OutputFileError& error) {
        throw UsageError(std::string(option) + " " + error.what());
    }
}

// What a descriptor's file is among the model's files, the settings and
// the other results, as far as its identity tells. Only a regular file
// counts as a result's file: two results may well share a terminal.
Place PlaceOfDescriptor(int descriptor) {
    // A failed fstat, a terminal or a pipe leaves the identity empty, and the callers then find no
    // clash of files.
    Place place;
    struct stat info {};
    if (::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
        place.identity = FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                                      static_cast<std::uint64_t>(info.st_ino)};
    return place;
}

[[noreturn]] void ThrowSameFile(const Destination& a, const Destination& b) {
    throw UsageError(Named(a) + " and " + Named(b) +
                     " name the same file; give each result a file of its own");
}

// A result through a descriptor: one result to each, and none into the
// model's files or the settings file.
void CheckThroughDescriptor(const Destination& d, const Destinations& destinations,
                            const std::vector<FileIdentity>& inputs,
                            const std::optional<Place>& settings,
                            std::vector<const Destination*>& seen) {
    // Compares descriptor numbers, which catches "--keys - --report -" even on a terminal, where
    // no identity could tell.
    for (const Destination* other : seen)
        if (other->descriptor == d.descriptor)
            throw UsageError(Named(*other) + " and " + Named(d) + " both name " +
                             destinations.DescriptorText(d.descriptor) +
                             "; give one of them a file");
    // `seen` keeps pointers into destinations.all, so that list must not change during the check.
    // As `d` is now in it, the loop below has to skip it.
    seen.push_back(&d);
    const Place place = PlaceOfDescriptor(d.descriptor);
    // Two different descriptors can be open on one regular file, as after the shell's "3>out
    // 4>out"; the numbers differ, but the identities agree.
    for (const Destination* other : seen) {
        const Place otherPlace = PlaceOfDescriptor(other->descriptor);
        if (other != &d && place.identity && otherPlace.identity &&
            *place.identity == *otherPlace.identity)
            ThrowSameFile(*other, d);
    }
    if (const char* role = InputRole(place, inputs))
        throw UsageError(Named(d) + " is " + role + "; it is never overwritten");
    // Only identities are compared, since a place made from a descriptor has no path.
    if (settings && place.identity && settings->identity && *place.identity == *settings->identity)
        throw UsageError(Named(d) + " is the settings file; it is never overwritten");
}

}  // namespace

void Destinations::Add(ResultKind kind, const char* option, const fs::path& path) {
    // "-" is taken as standard output directly, without a lookup; other names may still lead to a
    // descriptor, or give -1 for a file.
    const int descriptor =
        path == kStandardOutput ? standardOutput : DescriptorOf(path, *this, option);
    Destination d{kind, option, path, descriptor};
    if (descriptor >= 0 && kind == ResultKind::Scene)
        throw UsageError(Named(d) + " names " + DescriptorText(descriptor) +
                         "; the scene is written to a .gltf or .glb file of its own");
    // A name such as /dev/fd/7 can ask for a descriptor that nobody opened, so it is probed here
    // rather than at the first write. "-" skips the probe.
    if (descriptor >= 0 && path != kStandardOutput) {
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0)
            throw UsageError(Named(d) + " names descriptor " + std::to_string(descriptor) +
                             ", which is not open");
        // The access mode is a field of several bits, not a flag, so it is masked out and compared
        // as a whole. Descriptors open for writing only or for both reading and writing pass.
        if ((flags & O_ACCMODE) == O_RDONLY)
            throw UsageError(Named(d) + " names descriptor " + std::to_string(descriptor) +
                             ", which is not open for writing");
    }
    // Reached only when nothing above threw, so a refused result is not in the list.
    all.push_back(std::move(d));
}

// Results that go to files hold -1, so asking for -1 would find those.
bool Destinations::AnyThrough(int descriptor) const {
    for (const Destination& d : all)
        if (d.descriptor == descriptor)
            return true;
    return false;
}

// Standard output is tested first and gives the name if both streams share one number.
std::string Destinations::DescriptorText(int descriptor) const {
    if (descriptor == standardOutput)
        return "standard output";
    if (descriptor == standardError)
        return "standard error";
    return "descriptor " + std::to_string(descriptor);
}

void CheckDestinations(const Destinations& destinations, const std::vector<FileIdentity>& inputs,
                       const fs::path& registry, const char* namedBy) {
    // Stays empty when no settings file is named, which turns off the comparisons with it below.
    std::optional<Place> settings;
    if (!registry.empty()) {
        const int descriptor = DescriptorOf(registry, destinations, namedBy);
        if (descriptor >= 0)
            throw UsageError(std::string(namedBy) + " " + registry.string() + " names " +
                             destinations.DescriptorText(descriptor) +
                             "; the settings file must be a file of its own");
        settings = PlaceOf(vibrel::files::ResolvedTarget(registry));
    }
    // Gathers the places already taken: first the regular files behind descriptors, then each file
    // result as it passes.
    std::vector<std::pair<const Destination*, Place>> seen;
    std::vector<const Destination*> throughDescriptors;
    for (const Destination& d : destinations.all)
        if (d.ThroughDescriptor())
            CheckThroughDescriptor(d, destinations, inputs, settings, throughDescriptors);
    // A file replaced under a descriptor open on it would take the result
    // written through the descriptor with the old file.
    for (const Destination* d : throughDescriptors) {
        const Place place = PlaceOfDescriptor(d->descriptor);
        // Terminals and pipes have no identity and are left out; no file result could replace
        // them.
        if (place.identity)
            seen.emplace_back(d, place);
    }
    for (const Destination& d : destinations.all) {
        if (d.ThroughDescriptor())
            continue;
        const Place place = CheckOne(d);
        if (const char* role = InputRole(place, inputs))
            throw UsageError(Named(d) + " is " + role + "; it is never overwritten");
        // Same, not identity alone: the settings file may not exist yet, and then the resolved
        // paths have to tell.
        if (settings && Same(place, *settings))
            throw UsageError(Named(d) + " is the settings file; it is never overwritten");
        for (const auto& [other, otherPlace] : seen)
            if (Same(place, otherPlace))
                ThrowSameFile(*other, d);
        // Added after the comparison, so a result is not held against itself and each pair of file
        // results is compared once.
        seen.emplace_back(&d, place);
    }
}

// CheckDestinations compares results with the inputs but not the settings file with them; this
// does. The match is by identity, so a settings file that does not exist yet passes.
void CheckRegistryIsNoInput(const fs::path& registry, const char* namedBy,
                            const std::vector<FileIdentity>& inputs) {
    if (registry.empty())
        return;
    const Place settings = PlaceOf(vibrel::files::ResolvedTarget(registry));
    if (const char* role = InputRole(settings, inputs))
        throw UsageError(std::string(namedBy) + " " + registry.string() + " is " + role +
                         "; it is never used as the settings file");
}

}  // namespace vibrel::host
