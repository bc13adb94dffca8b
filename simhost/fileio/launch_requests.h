// The launchers' shared part: the record of requests, the exported
// LaunchEMail and LaunchURL, and the checks and reports every platform makes.
// Each platform's launchers file supplies only how an address is opened.
#pragma once

#include <functional>
#include <string>

#include "host/hostapi.h"

namespace simhost::detail {

// How handing on an address that passed the shared checks went.
struct OpenResult {
    enum class Outcome { Opened, Refused, Failed };
    Outcome outcome = Outcome::Opened;
    // Refused: why the platform will not hand the address on. Failed: why
    // handing it on did not work.
    std::string why;
    // The program that was to open it, named in the report; empty when the
    // system chooses it.
    std::string program;
};

// Opens `target`, "mailto:<address>" or the web address, for `owner`.
using AddressOpener = std::function<OpenResult(HWND owner, const std::string& target)>;

// The platform's opener as it is set at the moment, or an empty one while
// requests are only recorded. Defined by each platform's launchers file.
AddressOpener CurrentOpener();

}  // namespace simhost::detail
