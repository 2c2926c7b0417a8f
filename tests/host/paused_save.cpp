// paused_save TARGET: saves the default settings into TARGET the way the
// programs do, and stops just before the save's second write, saying
// "paused", until a line comes on standard input: the moment a signal sent
// from outside must not cut the record in two.
#include <cstdio>

#include "platform/file_faults.h"
#include "storage/target_session.h"

namespace {

void pause() {
    puts("paused");
    fflush(stdout);
    for (int c = getchar(); c != EOF && c != '\n'; c = getchar()) {
    }
}

void pauseAtTheNextWrite() { beforeNextFileCall(FileCall::WRITE_AT, pause); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: paused_save TARGET\n", stderr);
        return 2;
    }
    Session session{};
    if (openSession(session, argv[1]) != OpenResult::OPENED) return 1;
    restoreDefaults(session.target.record);
    beforeNextFileCall(FileCall::WRITE_AT, pauseAtTheNextWrite);
    return saveSession(session);
}
