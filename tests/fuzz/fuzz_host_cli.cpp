// Fuzzes the command line of vibrel-host, without running the plug-in: the
// bytes are the arguments, split at NUL bytes. A command line either reads
// as an invocation that can run, or is refused with a UsageError that says
// why; nothing else escapes.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/host/cli.h"

namespace {

constexpr std::size_t kMaxArguments = 64;

void CheckRun(const vibrel::host::Invocation& inv) {
    if (!std::isfinite(inv.fps) || !(inv.fps > 0.0f))
        std::abort();
    if (inv.timeMode < 0 || inv.timeMode > 2 || inv.measurementUnits < 0 ||
        inv.measurementUnits > 6)
        std::abort();
    for (const vibrel::host::DialogStep& step : inv.steps) {
        if (step.option.empty())
            std::abort();
        // A field is never typed empty: that is no number, length or time.
        if (step.kind == vibrel::host::DialogStep::Kind::Type && step.text.empty())
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> arguments{"vibrel-host"};
    std::string current;
    for (std::size_t i = 0; i < size && arguments.size() < kMaxArguments; ++i) {
        if (data[i] == 0) {
            arguments.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty() && arguments.size() < kMaxArguments)
        arguments.push_back(current);
    std::vector<const char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    using vibrel::host::Invocation;
    try {
        const Invocation inv =
            vibrel::host::ParseCommandLine(static_cast<int>(arguments.size()), argv.data());
        if (inv.command == Invocation::Command::Help && inv.helpText.empty())
            std::abort();
        if (inv.command == Invocation::Command::Run)
            CheckRun(inv);
    } catch (const vibrel::host::UsageError& error) {
        if (*error.what() == '\0')
            std::abort();
    }
    return 0;
}
