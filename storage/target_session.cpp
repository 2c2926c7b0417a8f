#include "target_session.h"

#include "../platform/console_text.h"
#include "../platform/exit_status.h"

namespace {

void reportOpenFailure(const char* name) {
    reportError("Error! Can not find or error opening %s!\n\a", name);
}

// Of a name too long to open, the message shows this much.
constexpr size_t LONG_NAME_SHOWN = 256;

// A name too long for targetName is refused whole: a cut name would open
// another file. It is still shown as typed, upper-cased.
OpenResult refuseLongName(const char* name) {
    char shown[LONG_NAME_SHOWN];
    cutForMessage(shown, name, textLength(name), sizeof shown - 4);
    for (char* c = shown; *c != 0; ++c) *c = upperCase(*c);
    reportOpenFailure(shown);
    return OpenResult::FAILED;
}

// The file holds no whole record; only a read that failed is an error.
OpenResult notDimguard(Session& session, bool readFailed) {
    if (readFailed) {
        closeTarget(session.target);
        reportFileFailure(session, "read");
        return OpenResult::FAILED;
    }
    reportError("Oops! File to modify is not DIMGUARD!\n\a");
    if (closeTarget(session.target) != FileResult::OK) {
        reportFileFailure(session, "close");
        return OpenResult::FAILED;
    }
    return OpenResult::NOT_DIMGUARD;
}

}  // namespace

OpenResult openSession(Session& session, const char* name) {
    if (textLength(name) >= TARGET_NAME_SIZE) return refuseLongName(name);
    for (size_t i = 0; (session.targetName[i] = upperCase(name[i])) != 0; ++i) {
    }

    // The name as typed: a case-blind file system matches it either way,
    // and a case-keeping one finds the file as it is spelt.
    if (!fileOpen(name, &session.target.file)) {
        reportOpenFailure(session.targetName);
        return OpenResult::FAILED;
    }

    SearchResult found = findSignature(session.target);
    if (found != SearchResult::FOUND) return notDimguard(session, found == SearchResult::FAILED);
    FileResult read = readRecord(session.target);
    if (read != FileResult::OK) return notDimguard(session, read == FileResult::FAILED);
    return OpenResult::OPENED;
}

int saveSession(Session& session) {
    if (writeRecord(session.target) != FileResult::OK) return reportFileFailure(session, "write");
    return STATUS_OK;
}

int closeSession(Session& session) {
    if (closeTarget(session.target) != FileResult::OK) return reportFileFailure(session, "close");
    return STATUS_OK;
}

int reportFileFailure(const Session& session, const char* what) {
    reportError("Error! Can not %s %s!\n\a", what, session.targetName);
    return STATUS_FAILED;
}
