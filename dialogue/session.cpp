/*
 * Turns the result of the run's last file step into its exit status. The resident update is
 * offered only after the write succeeded, so a failed save ends before it.
 */
#include "session.h"

#include "console_text.h"
#include "resident_offer.h"

int saveSettings(Session& session) {
    if (writeRecord(session.target) != FileResult::OK) return reportFileFailure(session, "write");
    return offerResidentUpdate(session.target);
}

int quitWithoutSaving(Session& session) {
    if (closeTarget(session.target) != FileResult::OK) return reportFileFailure(session, "close");
    return STATUS_OK;
}

int reportFileFailure(const Session& session, const char* what) {
    reportError("Error! Can not %s %s!\n\a", what, session.targetName);
    return STATUS_FAILED;
}
