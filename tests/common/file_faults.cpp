// The tests' hook into the file services, the same for every platform's file
// layer: the kinds of call to fail next, one bit a kind, and what to run
// before the next call of a kind.
#include "platform/file_faults.h"

namespace {

unsigned pendingFaults = 0;
constexpr unsigned CALL_KINDS = static_cast<unsigned>(FileCall::CLOSE) + 1;
void (*pendingActions[CALL_KINDS])() = {};

unsigned bitOf(FileCall call) { return 1u << static_cast<unsigned>(call); }

}  // namespace

void failNextFileCall(FileCall call) { pendingFaults |= bitOf(call); }
void beforeNextFileCall(FileCall call, void (*action)()) { pendingActions[static_cast<unsigned>(call)] = action; }

void clearFileFaults() {
    pendingFaults = 0;
    for (auto& action : pendingActions) action = nullptr;
}

bool fileFaultDue(FileCall call) {
    if (void (*action)() = pendingActions[static_cast<unsigned>(call)]) {
        pendingActions[static_cast<unsigned>(call)] = nullptr;
        action();
    }
    if ((pendingFaults & bitOf(call)) == 0) return false;
    pendingFaults &= ~bitOf(call);
    return true;
}
