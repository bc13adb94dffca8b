// The host's e-mail and web launchers on Windows: every request is logged for
// tests, and when shell launching is on, addresses that pass a strict check
// go to ShellExecuteW as the file to open. No command line is ever built: the
// shell hands the address to the user's mail program or browser.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

#include "host/launchers.h"
#include "simhost/fileio/address_check.h"
#include "simhost/fileio/fileio.h"
#include "simhost/fileio/messages.h"
#include "simhost/fileio/wide_text.h"

namespace {

using simhost::LaunchRequest;
using simhost::detail::Quoted;
using simhost::detail::ReportMessage;

struct Launchers {
    std::mutex mutex;
    std::vector<LaunchRequest> requests;
    bool shell = false;
};

Launchers& TheLaunchers() {
    static Launchers launchers;
    return launchers;
}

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

void Launch(LaunchRequest::Kind kind, HWND owner, const String& address) {
    const char* text = address.Get();
    bool shell = false;
    {
        Launchers& launchers = TheLaunchers();
        std::lock_guard lock(launchers.mutex);
        launchers.requests.push_back(
            LaunchRequest{kind, owner, text != nullptr ? text : "", text != nullptr});
        shell = launchers.shell;
    }
    if (!shell)
        return;

    const bool email = kind == LaunchRequest::Kind::EMail;
    const std::string what = email ? "e-mail address" : "web address";
    if (text == nullptr) {
        ReportMessage("Not opening the " + what + ": the host string holds no text.");
        return;
    }
    std::string why;
    if (!(email ? simhost::detail::CheckEMail(text, why) : simhost::detail::CheckUrl(text, why))) {
        ReportMessage("Not opening the " + what + " " + Quoted(text) + ": " + why + ".");
        return;
    }
    if (!CheckForShell(text, why)) {
        ReportMessage("Not opening the " + what + " " + Quoted(text) + ": " + why + ".");
        return;
    }
    std::wstring wide;
    if (!simhost::detail::WideFromUtf8(email ? "mailto:" + std::string(text) : std::string(text),
                                       wide)) {
        ReportMessage("Not opening the " + what + " " + Quoted(text) + ": it is not UTF-8 text.");
        return;
    }
    std::string reason;
    if (!OpenThroughShell(owner, wide, reason))
        ReportMessage("Cannot open the " + what + " " + Quoted(text) + ": " + reason + ".");
}

}  // namespace

void LaunchEMail(HWND owner, const String& address) {
    Launch(LaunchRequest::Kind::EMail, owner, address);
}

void LaunchURL(HWND owner, const String& address) {
    Launch(LaunchRequest::Kind::Url, owner, address);
}

namespace simhost {

std::vector<LaunchRequest> GetLaunchRequests() {
    Launchers& launchers = TheLaunchers();
    std::lock_guard lock(launchers.mutex);
    return launchers.requests;
}

void ClearLaunchRequests() {
    Launchers& launchers = TheLaunchers();
    std::lock_guard lock(launchers.mutex);
    launchers.requests.clear();
}

void SetShellLaunching(bool on) {
    Launchers& launchers = TheLaunchers();
    std::lock_guard lock(launchers.mutex);
    launchers.shell = on;
}

}  // namespace simhost
