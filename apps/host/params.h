// The parameters the settings dialog leaves when it closes, and reading one
// by name. The names are the dialog's own record: a name it does not hold is
// an error rather than a zero, so that a field renamed on one side cannot
// quietly change what the host works out on the other.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vibrel::host {

// A parameter as the dialog left it: none (a null pointer), an int, a
// double (floats widen exactly) or a text (a bone's or model's name).
using ParamValue = std::variant<std::monostate, long long, double, std::string>;

struct NamedParam {
    std::string name;
    ParamValue value;
};

// The parameters lack a name the host reads, or hold it as another kind;
// the message names the parameter.
class ParamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parameter `name` as a number, an int widened. Throws ParamError when
// there is none of that name or it is not a number.
double ParamNumber(const std::vector<NamedParam>& params, std::string_view name);

// The parameter `name` as a text; "" when it is none (a null pointer).
// Throws ParamError when there is none of that name or it is a number.
std::string ParamText(const std::vector<NamedParam>& params, std::string_view name);

}  // namespace vibrel::host
