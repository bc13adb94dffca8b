// How many keys the session's channels may add, so that a run too large for
// the machine is stopped before its memory runs out, and what stopped it.
// The host program sets the budget; the channels count every key they add.
#pragma once

#include <cstddef>
#include <functional>
#include <limits>
#include <stdexcept>

#include "host/hostapi.h"

namespace simhost {

inline constexpr std::size_t kNoKeyLimit = std::numeric_limits<std::size_t>::max();

struct KeyBudget {
    std::size_t limit = kNoKeyLimit;
    // Asked once, before the first key the channels add: how many keys the
    // run will add in all (0 when it cannot tell). A figure above the limit
    // stops the run at that first key, before any memory goes to it.
    std::function<std::size_t()> expected;
};

// Why the channels stopped taking keys.
struct KeyStop {
    enum class Reason { None, OverLimit, OutOfMemory };
    Reason reason = Reason::None;
    // OverLimit: the expected figure, or limit + 1 when the count ran past
    // the limit unforeseen. OutOfMemory: the keys added until then.
    std::size_t figure = 0;
    std::size_t limit = kNoKeyLimit;
    bool foreseen = false;  // OverLimit from the expected figure
};

// Thrown out of StoreValue once the budget is spent; the plug-in's exports
// catch everything at their boundary, so the command ends there and returns.
// Every later key that would be added throws again.
class HOST_PLUGIN_API KeyBudgetSpent : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Starts counting from zero under this budget. ResetSession lifts it.
HOST_PLUGIN_API void SetKeyBudget(KeyBudget budget);
HOST_PLUGIN_API std::size_t KeysAdded();
HOST_PLUGIN_API KeyStop KeyStoreStop();

// The memory a run may hold: half of what this process may use (the
// machine's memory or the address-space limit, whichever is less); 0 when
// it cannot tell. The model read and the keys stored share it.
HOST_PLUGIN_API std::size_t RunMemoryBytes();

// The default limit: the keys that fit in the run's memory once `heldBytes`
// (the model read) are taken from it, at least 1 and at most `cap`.
HOST_PLUGIN_API std::size_t KeysFittingHalfTheMemory(std::size_t cap, std::size_t heldBytes = 0);

// For the channels. A key is about to be added: the common case is one
// decrement; the first key and the last one of the budget take the slow
// path, which may throw KeyBudgetSpent. An allocation for keys failed:
// recorded, and the caller rethrows.
namespace budget {
extern std::size_t keysLeft;
void Replenish();
inline void AdmitKey() {
    if (keysLeft == 0)
        Replenish();
    --keysLeft;
}
void NoteOutOfMemory() noexcept;
}  // namespace budget

}  // namespace simhost
