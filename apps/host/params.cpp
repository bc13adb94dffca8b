/*
 * Looks up a dialog parameter by scanning the list for its name, then reads it by the variant
 * alternative it holds. A missing name and a value of the wrong kind both end in ParamError.
 */
#include "apps/host/params.h"

namespace vibrel::host {

namespace {

// The result refers into `params`, so it must not outlive that vector or a change to it. If a name
// occurs twice, the first entry wins.
const ParamValue& Find(const std::vector<NamedParam>& params, std::string_view name,
                       const char* kind) {
    for (const NamedParam& p : params)
        if (p.name == name)
            return p.value;
    throw ParamError("the settings dialog left no " + std::string(kind) + " \"" +
                     std::string(name) + "\"; the plug-in does not match this vibrel-host");
}

[[noreturn]] void WrongKind(std::string_view name, const char* kind) {
    throw ParamError("the settings dialog's \"" + std::string(name) + "\" is not " + kind +
                     "; the plug-in does not match this vibrel-host");
}

}  // namespace

double ParamNumber(const std::vector<NamedParam>& params, std::string_view name) {
    const ParamValue& value = Find(params, name, "number");
    // A whole number beyond 2^53 in magnitude may be rounded by this conversion.
    if (const auto* i = std::get_if<long long>(&value))
        return static_cast<double>(*i);
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    WrongKind(name, "a number");
}

std::string ParamText(const std::vector<NamedParam>& params, std::string_view name) {
    const ParamValue& value = Find(params, name, "text");
    if (const auto* text = std::get_if<std::string>(&value))
        return *text;
    // Only a text may be none; in ParamNumber the same null falls through to WrongKind.
    if (std::holds_alternative<std::monostate>(value))
        return {};
    WrongKind(name, "a text");
}

}  // namespace vibrel::host
