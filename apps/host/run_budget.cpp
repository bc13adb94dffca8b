/*
 * Caps the keys a run may store and, when the cap or the memory ends it, says why. SetBudget has
 * to come before the command runs: it registers a limit and a callback, and the callback reads the
 * dialog's results only when it is asked. KeyStopText and ReleaseKeys belong after the command,
 * one to word the reason and the other to free the keys.
 */
#include "apps/host/run_budget.h"

#include <cstdio>
#include <utility>

#include "apps/host/dialog_results.h"
#include "apps/host/host_run.h"
#include "simhost/plugin/key_budget.h"

namespace vibrel::host {

std::size_t KeyLimit(const Invocation& inv, std::size_t modelBytes) {
    return inv.maxKeys ? *inv.maxKeys : simhost::KeysFittingHalfTheMemory(kMaxKeysCap, modelBytes);
}

void SetBudget(const Invocation& inv, const simhost::Model& model, std::size_t modelBytes,
               std::exception_ptr& failure) {
    simhost::KeyBudget budget;
    budget.limit = KeyLimit(inv, modelBytes);
    // Both captures are references, so the model and `failure` must outlive the budget that holds
    // this callback.
    budget.expected = [&model, &failure] {
        try {
            return ExpectedKeys(ClosedSettings(), model);
        } catch (const ParamError&) {
            // Kept here because the rethrown exception ends in the channels and does not reach the
            // caller of the command.
            failure = std::current_exception();
            throw;
        }
    };
    simhost::SetKeyBudget(std::move(budget));
}

bool KeyStopText(char* text, std::size_t size, const char* nothingWritten) {
    const simhost::KeyStop stop = simhost::KeyStoreStop();
    switch (stop.reason) {
        case simhost::KeyStop::Reason::None:
            return false;
        case simhost::KeyStop::Reason::OverLimit:
            // A foreseen stop knows the whole total, so it can name both numbers; one met while
            // storing knows only that the limit was passed.
            if (stop.foreseen)
                std::snprintf(text, size,
                              "the run would store %zu keys, more than the limit of %zu "
                              "(--max-keys); %s",
                              stop.figure, stop.limit, nothingWritten);
            else
                std::snprintf(text, size,
                              "the run stores more keys than the limit of %zu (--max-keys); %s",
                              stop.limit, nothingWritten);
            return true;
        case simhost::KeyStop::Reason::OutOfMemory:
            // snprintf writes into the caller's buffer and cuts off what does not fit, so a long
            // line loses its end.
            std::snprintf(text, size,
                          "out of memory with %zu keys stored; %s (--max-keys sets a smaller "
                          "limit)",
                          stop.figure, nothingWritten);
            return true;
    }
    return false;
}

void ReleaseKeys(simhost::Model& model) noexcept {
    for (const auto& bone : model.Bones())
        bone->Translate().Clear();
}

}  // namespace vibrel::host
