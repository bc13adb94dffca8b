// Fuzzes the registry file's reader: whatever it accepts must write back
// as text that reads to the same values, and writing must settle at once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "simhost/fileio/registry_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace simhost::detail;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Sections sections;
    std::string problem;
    if (!ParseRegistry(text, sections, problem)) {
        if (problem.empty())
            std::abort();  // a refusal must say why
        return 0;
    }
    const std::string written = FormatRegistry(sections);
    Sections again;
    if (!ParseRegistry(written, again, problem))
        std::abort();
    // Empty sections are not written, so compare what has values.
    for (auto it = sections.begin(); it != sections.end();)
        it = it->second.empty() ? sections.erase(it) : std::next(it);
    if (again != sections || FormatRegistry(again) != written)
        std::abort();
    return 0;
}
