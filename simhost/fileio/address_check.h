// The checks an address passes before a launcher hands it to anything that
// opens it, shared by the launchers of every platform.
#pragma once

#include <string>
#include <string_view>

namespace simhost::detail {

// Only http:// and https:// pages with a site and no control character:
// anything else (file:, javascript:, an option such as "--help") could make
// the opening program do something else entirely. False says why in `why`.
bool CheckUrl(std::string_view url, std::string& why);

// Letters, digits and . _ + - @, one @ with text on both sides, no leading
// '-': nothing a mail program could take as a header, an option or a second
// recipient.
bool CheckEMail(std::string_view address, std::string& why);

// The address as a person should see it in a report, quoted, on one line.
std::string Quoted(std::string_view text);

}  // namespace simhost::detail
