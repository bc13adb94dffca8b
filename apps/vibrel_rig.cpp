// vibrel-rig: writes spring rigs as glTF 2.0 for the command-line host. Every
// spring is named as the plug-in's rig check expects; with --mesh each also
// gets a coil skinned to its segments, so that a viewer shows the baked
// stretch.

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "apps/common/output_file.h"
#include "apps/common/rig_limits.h"
#include "apps/rig_file/rig_document.h"
#include "apps/rig_file/rig_options.h"
#include "vibrel_version.h"

namespace {

namespace fs = std::filesystem;
using namespace rig_limits;
using vibrel::rig_file::CheckOptions;
using vibrel::rig_file::MakeFile;
using vibrel::rig_file::RigOptions;

constexpr int kExitWriteFailed = 1;
constexpr int kExitBadOptions = 2;

// Puts `contents` at `out` so the file appears complete or not at all.
// Returns an empty string or what failed.
std::string WriteAtomically(const fs::path& out, const std::string& contents) {
    try {
        vibrel::files::OutputFile file(out);
        file.Write(contents);
        file.Commit();
    } catch (const vibrel::files::OutputFileError& error) {
        return error.what();
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    // A write past the largest file the user allows (`ulimit -f`) then fails
    // with EFBIG and is reported naming the file, instead of the signal
    // ending the program without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    RigOptions o;
    CLI::App app{
        "Writes spring rigs for the Vibrel host as glTF 2.0. Spring n is a root bone "
        "FMaster_n with the attach bones FAttach_u_n and FAttach_o_n and the dummy "
        "FSDummy_n, whose children are the segments FS_0001_n, FS_0002_n, ... from the "
        "lower attach bone to the upper one. Lengths in the file are in metres.",
        "vibrel-rig"};
    const std::string springsHelp = "Number of springs, 1 to " + std::to_string(kMaxSprings);
    const std::string segmentsHelp = "Segments per spring, " + std::to_string(kMinSegments) +
                                     " to " + std::to_string(kMaxSegments);
    app.add_option("--springs", o.springs, springsHelp)->required();
    app.add_option("--segments", o.segments, segmentsHelp)->required();
    app.add_option("--height", o.heightCm, "Height of each spring in cm")->required();
    app.add_option("--spacing", o.spacingCm, "Distance between neighbouring springs along x in cm")
        ->capture_default_str();
    app.set_version_flag("--version", std::string("vibrel-rig ") + kVibrelVersion);
    app.add_flag("--mesh", o.mesh, "Add a coil mesh per spring, skinned to its segments");
    app.add_option("--lift", o.liftCm,
                   "Animate every master: lifted this many cm from rest in a straight line "
                   "(an animation \"Lift\"; for vibrel-host run --follow-master on)");
    app.add_option("--lift-time", o.liftSeconds, "How long the lift takes, in seconds")
        ->capture_default_str();
    app.add_option("-o,--output", o.output, "File to write: .gltf (embedded buffer) or .glb")
        ->required();
    app.footer(
        "Example:\n"
        "  vibrel-rig --springs 3 --segments 5 --height 50 --mesh -o springs.gltf\n"
        "writes three springs of five segments, 50 cm high and 30 cm apart, with coils.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "vibrel-rig: %s\nRun vibrel-rig --help for the options.\n", e.what());
        return kExitBadOptions;
    }

    if (const std::optional<std::string> problem = CheckOptions(o)) {
        std::fprintf(stderr, "vibrel-rig: %s\n", problem->c_str());
        return kExitBadOptions;
    }
    std::string failure;
    try {
        failure = WriteAtomically(o.output, MakeFile(o));
    } catch (const std::exception& e) {  // out of memory, in practice
        failure = std::string("cannot make the rig: ") + e.what();
    }
    if (!failure.empty()) {
        std::fprintf(stderr, "vibrel-rig: %s\n", failure.c_str());
        return kExitWriteFailed;
    }
    return 0;
}
