#include "apps/host/destinations.h"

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
    std::optional<FileIdentity> identity;
    fs::path path;
};

fs::path FolderOf(const fs::path& resolved) {
    return resolved.has_parent_path() ? resolved.parent_path() : fs::path(".");
}

Place PlaceOf(const fs::path& resolved) {
    Place place;
    place.identity = vibrel::files::IdentityOf(resolved);
    std::error_code ec;
    const fs::path folder = FolderOf(resolved);
    fs::path canonical = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    place.path = (ec ? folder : canonical) / resolved.filename();
    return place;
}

bool Same(const Place& a, const Place& b) {
    if (a.identity && b.identity)
        return *a.identity == *b.identity;
    return a.path == b.path;
}

// What the place is among the files the model is read from, for a message;
// nullptr when it is none of them.
const char* InputRole(const Place& place, const std::vector<FileIdentity>& inputs) {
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
        throw UsageError(std::string(d.option) + " " + error.what());
    }
    std::error_code ec;
    const fs::path folder = FolderOf(resolved);
    if (!fs::is_directory(folder, ec))
        throw UsageError(Named(d) + ": the folder " + folder.string() + " does not exist");
    const fs::file_status status = fs::status(resolved, ec);
    if (fs::is_directory(status))
        throw UsageError(Named(d) + " is a folder");
    if (fs::exists(status) && !fs::is_regular_file(status))
        throw UsageError(Named(d) +
                         " is not a regular file (a device, a FIFO or a socket); it is never "
                         "replaced");
    return PlaceOf(resolved);
}

}  // namespace

bool Destinations::AnyToStandardOutput() const {
    for (const Destination& d : all)
        if (d.toStandardOutput)
            return true;
    return false;
}

void CheckDestinations(const Destinations& destinations, const std::vector<FileIdentity>& inputs,
                       const fs::path& registry) {
    std::optional<Place> settings;
    if (!registry.empty())
        settings = PlaceOf(vibrel::files::ResolvedTarget(registry));
    std::vector<std::pair<const Destination*, Place>> seen;
    const Destination* onStandardOutput = nullptr;
    for (const Destination& d : destinations.all) {
        if (d.toStandardOutput) {
            if (onStandardOutput != nullptr)
                throw UsageError(std::string(onStandardOutput->option) + " - and " + d.option +
                                 " - both name standard output; give one of them a file");
            onStandardOutput = &d;
            continue;
        }
        const Place place = CheckOne(d);
        if (const char* role = InputRole(place, inputs))
            throw UsageError(Named(d) + " is " + role + "; it is never overwritten");
        if (settings && Same(place, *settings))
            throw UsageError(Named(d) + " is the settings file; it is never overwritten");
        for (const auto& [other, otherPlace] : seen)
            if (Same(place, otherPlace))
                throw UsageError(Named(*other) + " and " + Named(d) +
                                 " name the same file; give each result a file of its own");
        seen.emplace_back(&d, place);
    }
}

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
