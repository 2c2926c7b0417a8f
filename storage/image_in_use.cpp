#include "image_in_use.h"

#if DGSETUP_DISK_IMAGES

const char* imageUseText(ImageUse use) {
    switch (use) {
        case ImageUse::FREE: break;
        case ImageUse::EMULATOR_LOCK:
            return "the image is in use: an emulator holds its lock on it (QEMU does); close the emulator first";
        case ImageUse::OPEN_ELSEWHERE:
            return "the image is in use: another program has it open (DOSBox does while it is mounted); close it first";
        case ImageUse::CANNOT_TELL: break;
    }
    return "the image may be in use: the system can not tell this user whether another program has it open";
}

bool refuseInUse(ImageReason& reason) { return refuse(reason, imageUseText(fileImageUse())); }

#endif
