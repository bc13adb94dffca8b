#include "simhost/plugin/key_budget.h"

#include <algorithm>
#include <string>
#include <utility>

#include "simhost/plugin/platform.h"

namespace simhost {
namespace {

struct Ledger {
    KeyBudget budget;
    bool asked = false;  // the expected figure was asked for
    std::size_t added = 0;
    KeyStop stop;
};

Ledger& TheLedger() {
    static Ledger ledger;
    return ledger;
}

// A key as the channels hold it, with the slack of their blocks.
constexpr std::size_t kBytesPerKey = 20;

[[noreturn]] void Stop(std::size_t figure, bool foreseen) {
    Ledger& l = TheLedger();
    l.stop = {KeyStop::Reason::OverLimit, figure, l.budget.limit, foreseen};
    budget::keysLeft = 0;
    throw KeyBudgetSpent("the run would store " + std::to_string(figure) +
                         " keys, more than the limit of " + std::to_string(l.budget.limit));
}

}  // namespace

namespace budget {

std::size_t keysLeft = kNoKeyLimit;

void Replenish() {
    Ledger& l = TheLedger();
    if (l.stop.reason != KeyStop::Reason::None)
        throw KeyBudgetSpent("the channels take no more keys");
    if (!l.asked) {
        l.asked = true;
        std::size_t expected = 0;
        try {
            expected = l.budget.expected ? l.budget.expected() : 0;
        } catch (...) {
            // No figure: the count alone holds the run to the limit.
        }
        if (expected > l.budget.limit)
            Stop(expected, true);
        keysLeft = l.budget.limit;
        return;
    }
    Stop(l.budget.limit == kNoKeyLimit ? kNoKeyLimit : l.budget.limit + 1, false);
}

void NoteOutOfMemory() noexcept {
    Ledger& l = TheLedger();
    // The key being added when memory ran out was admitted but not stored.
    const std::size_t stored = KeysAdded() > 0 ? KeysAdded() - 1 : 0;
    if (l.stop.reason == KeyStop::Reason::None)
        l.stop = {KeyStop::Reason::OutOfMemory, stored, l.budget.limit, false};
}

}  // namespace budget

void SetKeyBudget(KeyBudget budget) {
    Ledger& l = TheLedger();
    l.budget = std::move(budget);
    l.asked = false;
    l.added = 0;
    l.stop = {};
    // The first key takes the slow path, which asks for the expected figure.
    budget::keysLeft = 0;
}

std::size_t KeysAdded() {
    const Ledger& l = TheLedger();
    // Every key admitted took one from what the budget had left.
    return l.asked && l.stop.reason != KeyStop::Reason::OverLimit
               ? l.budget.limit - budget::keysLeft
               : 0;
}

KeyStop KeyStoreStop() {
    return TheLedger().stop;
}

std::size_t RunMemoryBytes() {
    return platform::UsableMemory() / 2;
}

std::size_t KeysFittingHalfTheMemory(std::size_t cap, std::size_t heldBytes) {
    const std::size_t bytes = RunMemoryBytes();
    if (bytes == 0)
        return cap;
    const std::size_t left = bytes > heldBytes ? bytes - heldBytes : 0;
    return std::min(cap, std::max<std::size_t>(left / kBytesPerKey, 1));
}

}  // namespace simhost
