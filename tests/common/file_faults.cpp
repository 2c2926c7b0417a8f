// The tests' hook into the file services, the same for every platform's file
// layer: the kinds of call to fail next, one bit a kind.
#include "platform/file_faults.h"

namespace {

unsigned pendingFaults = 0;

unsigned bitOf(FileCall call) { return 1u << static_cast<unsigned>(call); }

}  // namespace

void failNextFileCall(FileCall call) { pendingFaults |= bitOf(call); }
void clearFileFaults() { pendingFaults = 0; }

bool fileFaultDue(FileCall call) {
    if ((pendingFaults & bitOf(call)) == 0) return false;
    pendingFaults &= ~bitOf(call);
    return true;
}
