// The FileIO library's report channel, shared by its sources: messages a
// person should see, handed to the sink from SetMessageSink.
#pragma once

#include <string>

namespace simhost::detail {

// Standard error unless a sink is set.
void ReportMessage(const std::string& message);

}  // namespace simhost::detail
