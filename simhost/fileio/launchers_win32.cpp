// How the host's launchers open an address on Windows: when shell launching
// is on, an address that passed the checks of launch_requests.cpp and the
// shell's own goes to ShellExecuteW as the file to open. No command line is
// ever built: the shell hands the address to the user's mail program or
// browser.

#include <atomic>
#include <string>
#include <string_view>

#include "platform/win32/system.h"

#include <objbase.h>
#include <shellapi.h>

#include "simhost/fileio/fileio.h"
#include "simhost/fileio/launch_requests.h"
#include "simhost/fileio/wide_text_win32.h"

namespace {

using simhost::detail::OpenResult;

// Off: requests are only recorded.
std::atomic<bool> shellLaunching{false};

// ShellExecuteW reports failure as a number of at most 32 in place of the
// instance handle.
constexpr INT_PTR kShellExecuteMaxError = 32;

std::string ShellErrorText(INT_PTR code) {
    switch (code) {
        case 0:
        case SE_ERR_OOM:
            return "out of memory";
        case SE_ERR_FNF:
        case SE_ERR_PNF:
            return "the program registered for it was not found";
        case SE_ERR_ACCESSDENIED:
            return "access denied";
        case SE_ERR_SHARE:
            return "a sharing violation";
        case SE_ERR_ASSOCINCOMPLETE:
        case SE_ERR_NOASSOC:
            return "no program is registered for it";
        case SE_ERR_DDETIMEOUT:
        case SE_ERR_DDEFAIL:
        case SE_ERR_DDEBUSY:
            return "the registered program did not answer";
        case SE_ERR_DLLNOTFOUND:
            return "a library the shell needs was not found";
        default:
            return "the shell refused it (error " + std::to_string(code) + ")";
    }
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What the shell would change on the way to the handler: it puts the
// address in double quotes on the handler's command line, so one inside
// would end them early, and it expands %NAME% from the environment, so a %
// may only start a %XX escape, as it must in an address anyway.
bool CheckForShell(std::string_view address, std::string& why) {
    if (address.find('"') != std::string_view::npos) {
        why = "the address holds a double quote";
        return false;
    }
    constexpr std::size_t kEscapeLength = 3;
    for (std::size_t at = address.find('%'); at != std::string_view::npos;
         at = address.find('%', at + 1)) {
        if (address.size() - at < kEscapeLength || !IsHexDigit(address[at + 1]) ||
            !IsHexDigit(address[at + 2])) {
            why = "a % in the address starts no %XX escape";
            return false;
        }
    }
    return true;
}

// The shell may hand the address to a handler through COM, which needs the
// calling thread initialised; a thread the host set up already keeps its own
// apartment. An owner that is no window (a stand-in handle) is not passed on.
bool OpenThroughShell(HWND owner, const std::wstring& address, std::string& reason) {
    const HRESULT com =
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    const HWND parent = owner != nullptr && ::IsWindow(owner) ? owner : nullptr;
    const INT_PTR result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(parent, L"open", address.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (SUCCEEDED(com))
        ::CoUninitialize();
    if (result > kShellExecuteMaxError)
        return true;
    reason = ShellErrorText(result);
    return false;
}

// The shell's own checks come first; what passes is opened as it is.
OpenResult OpenAddress(HWND owner, const std::string& target) {
    OpenResult result;
    result.outcome = OpenResult::Outcome::Refused;
    if (!CheckForShell(target, result.why))
        return result;
    std::wstring wide;
    if (!simhost::detail::WideFromUtf8(target, wide)) {
        result.why = "it is not UTF-8 text";
        return result;
    }
    result.outcome = OpenThroughShell(owner, wide, result.why) ? OpenResult::Outcome::Opened
                                                               : OpenResult::Outcome::Failed;
    return result;
}

}  // namespace

namespace simhost {

namespace detail {

AddressOpener CurrentOpener() {
    if (!shellLaunching.load())
        return {};
    return OpenAddress;
}

}  // namespace detail

void SetShellLaunching(bool on) {
    shellLaunching.store(on);
}

}  // namespace simhost
