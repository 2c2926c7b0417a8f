// Why a disk image in use is left alone, in the words of its refusal.
#pragma once

#include "../platform/file.h"
#include "image_reason.h"

// What the refusal says for each way of being in use.
const char* imageUseText(ImageUse use);

// The reason the last fileLockImage refused, as the refusal says it.
bool refuseInUse(ImageReason& reason);
