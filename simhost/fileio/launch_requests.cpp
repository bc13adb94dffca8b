/*
 * Logs each request to open an e-mail or web address and, when the platform supplies an opener,
 * checks the address and hands it on. LaunchEMail and LaunchURL both go through Launch, which
 * appends to one mutex-guarded list before anything can refuse the address. GetLaunchRequests and
 * ClearLaunchRequests work on that same list, so a logged entry does not mean that something was
 * opened.
 */
#include "simhost/fileio/launch_requests.h"

#include <mutex>
#include <string>
#include <vector>

#include "host/launchers.h"
#include "simhost/fileio/address_check.h"
#include "simhost/fileio/fileio.h"
#include "simhost/fileio/messages.h"

namespace {

using simhost::LaunchRequest;
using simhost::detail::AddressOpener;
using simhost::detail::OpenResult;
using simhost::detail::Quoted;
using simhost::detail::ReportMessage;

struct Requests {
    std::mutex mutex;
    std::vector<LaunchRequest> list;
};

Requests& TheRequests() {
    static Requests requests;
    return requests;
}

// Every request is recorded, whatever becomes of it; only a platform that
// opens addresses checks and reports.
void Launch(LaunchRequest::Kind kind, HWND owner, const String& address) {
    const char* text = address.Get();
    {
        // The lock ends with this block, so a message sink or opener that reads the list later in
        // the call does not deadlock.
        Requests& requests = TheRequests();
        std::lock_guard lock(requests.mutex);
        requests.list.push_back(
            LaunchRequest{kind, owner, text != nullptr ? text : "", text != nullptr});
    }
    // Fetched once, so changing the launcher setting meanwhile does not affect this request.
    const AddressOpener open = simhost::detail::CurrentOpener();
    if (!open)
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
    const OpenResult result = open(owner, email ? "mailto:" + std::string(text) : text);
    switch (result.outcome) {
        case OpenResult::Outcome::Opened:
            return;
        case OpenResult::Outcome::Refused:
            ReportMessage("Not opening the " + what + " " + Quoted(text) + ": " + result.why + ".");
            return;
        case OpenResult::Outcome::Failed: {
            // With no program named, the report goes straight from the address to the reason.
            const std::string with =
                result.program.empty() ? std::string() : " with " + Quoted(result.program);
            ReportMessage("Cannot open the " + what + " " + Quoted(text) + with + ": " +
                          result.why + ".");
            return;
        }
    }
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
    Requests& requests = TheRequests();
    std::lock_guard lock(requests.mutex);
    // The copy is made before the lock is released, so callers can walk it while other threads
    // launch.
    return requests.list;
}

void ClearLaunchRequests() {
    Requests& requests = TheRequests();
    std::lock_guard lock(requests.mutex);
    requests.list.clear();
}

}  // namespace simhost
