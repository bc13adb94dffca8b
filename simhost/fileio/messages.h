// The FileIO library's report channel, shared by its sources: messages a
// person should see, handed to the sink from SetMessageSink; and the note of
// a String that reached a call holding no text.
#pragma once

#include <string>

namespace simhost::detail {

// Standard error unless a sink is set.
void ReportMessage(const std::string& message);

// Counts a registry call whose section or key String holds no text, for the
// string counters (GetStringStats).
void NoteTextlessRegistryCall();

}  // namespace simhost::detail
