#include "session.h"

#include "../platform/exit_status.h"
#include "resident_offer.h"

int saveSettings(Session& session) {
    int status = saveSession(session);
    if (status != STATUS_OK) return status;
    return offerResidentUpdate(session.target);
}

int quitWithoutSaving(Session& session) { return closeSession(session); }
