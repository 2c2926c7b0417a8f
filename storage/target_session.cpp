#include "target_session.h"

#include "../platform/command_line.h"
#include "../platform/console_text.h"
#include "../platform/exit_status.h"
#include "image_in_use.h"
#include "image_listing.h"
#include "image_probe.h"
#include "image_target.h"

namespace {

// Of a name too long to open, the message shows this much, "..." after.
constexpr size_t LONG_NAME_SHOWN = (TARGET_NAME_SIZE < 256 ? TARGET_NAME_SIZE : 256) - 4;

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

bool openInImage(Session& session, const char* name, FileAccess access) {
    if constexpr (DISK_IMAGES) {
        static ImageReason refusal;
        static ImageTarget image;
        if (!isImageName(name)) return false;
        if (!openImageTarget(image, name, access, refusal)) {
            session.refusal = refusal.text;
            return false;
        }
        session.target.file = image.image;
        session.target.image = &image;
        session.target.operations = &FILE_IN_IMAGE;
        return true;
    }
    return false;
}

// The two openSession share these, inline: a program links only one of
// them, and calls would cost DOS's room.

// The name as messages show it, upper-cased where names are case-blind. A name too long for
// targetName is refused whole (false): a cut name would open another file.
// It is still shown as typed.
[[gnu::always_inline]] inline bool takeName(Session& session, const char* name) {
    size_t length = textLength(name);
    bool tooLong = length >= TARGET_NAME_SIZE;
    cutForMessage(session.targetName, name, length, tooLong ? LONG_NAME_SHOWN : length);
    if (!NAMES_AS_TYPED)
        for (char* c = session.targetName; *c != 0; ++c) *c = upperCase(*c);
    return !tooLong;
}

// The name as typed: a case-blind file system matches it either way, and a
// case-keeping one finds the file as it is spelt. A word that names a file
// is that file, "::" or not; else it may name a file inside a disk image,
// whose refusal says its own reason.
[[gnu::always_inline]] inline bool openTarget(Session& session, const char* name, FileAccess access) {
    if constexpr (DISK_IMAGES) session.target.operations = &PLAIN_FILE;
    return fileOpenFor(access, name, &session.target.file) || openInImage(session, name, access);
}

[[gnu::always_inline]] inline OpenResult openFailed(const Session& session, const char* reason) {
    reportError("Error! Can not find or error opening %-s!%s\n\a", session.targetName, reason);
    return OpenResult::FAILED;
}

// A disk image named as a plain file: the record's first copy in its bytes
// may be a deleted file's or a backup's, so nothing is searched; the names
// that reach the DIMGUARD.COM files inside are offered instead. The listing
// offers names only once the whole image has been checked, so the first
// name can bring the line that introduces them.
void showName(const char* name, void* count) {
    if ((*static_cast<size_t*>(count))++ == 0)
        reportError("a disk image, not a DOS program: name the DIMGUARD.COM inside it instead:\n");
    reportError("%s\n", name);
}

OpenResult refuseDiskImage(Session& session, const char* name) {
    if constexpr (DISK_IMAGES) {
        closeTarget(session.target);
        openFailed(session, "");
        static ImageReason reason;
        size_t count = 0;
        if (!listImageTargets(name, showName, &count, reason))
            reportError("a disk image, not a DOS program: %s\n", reason.text);
        else if (count == 0)
            reportError(
                "a disk image, not a DOS program, holding no DIMGUARD.COM: name the file inside it as "
                "IMAGE::PATH\n");
    }
    return OpenResult::FAILED;
}

// The file is open: its record found and read.
[[gnu::always_inline]] inline OpenResult readOpened(Session& session, const char* name) {
    if constexpr (DISK_IMAGES) {
        ImageProbe probe = session.target.operations == &FILE_IN_IMAGE ? ImageProbe::NOT_AN_IMAGE
                                                                       : probeDiskImage(session.target.file);
        if (probe == ImageProbe::UNREADABLE) return notDimguard(session, true);
        if (probe == ImageProbe::DISK_IMAGE) return refuseDiskImage(session, name);
    }
    SearchResult found = findSignature(session.target);
    if (found != SearchResult::FOUND) return notDimguard(session, found == SearchResult::FAILED);
    FileResult read = readRecord(session.target);
    if (read != FileResult::OK) return notDimguard(session, read == FileResult::FAILED);
    return OpenResult::OPENED;
}

}  // namespace

OpenResult openSession(Session& session, const char* name) {
    if (!takeName(session, name) || !openTarget(session, name, FileAccess::UPDATE)) return openFailed(session, "");
    return readOpened(session, name);
}

OpenResult openSession(Session& session, const char* name, const OpenRequest& request) {
    bool named = takeName(session, name);
    if (named && openTarget(session, name, request.access)) return readOpened(session, name);
    // A refused disk image says its own reason.
    const char* reason = "";
    if (session.refusal == nullptr)
        reason = request.reasons[static_cast<int>(named ? fileOpenFailure() : OpenFailure::NAME_TOO_LONG)];
    return openFailed(session, reason);
}

int saveSession(Session& session) {
    if (writeRecord(session.target) != FileResult::OK) {
        int status = reportFileFailure(session, "write");
        if constexpr (DISK_IMAGES)
            if (session.target.operations == &FILE_IN_IMAGE && fileImageUse() != ImageUse::FREE)
                reportError("%s\n", imageUseText(fileImageUse()));
        return status;
    }
    return STATUS_OK;
}

int closeSession(Session& session) {
    if (closeTarget(session.target) != FileResult::OK) return reportFileFailure(session, "close");
    return STATUS_OK;
}

int reportFileFailure(const Session& session, const char* what) {
    reportError("Error! Can not %s %-s!\n\a", what, session.targetName);
    return STATUS_FAILED;
}
