// The DIMGUARD.COM files a disk image holds, for a front end that offers
// them to be opened: every FAT volume, every directory.
#pragma once

#include <cstddef>

#include "image_reason.h"

// Calls found(name, context) with each one's IMAGE::[N:]PATH name (N only
// where the image has partitions), volume by volume, in directory order.
// Refuses, as opening would, an image that is damaged, in use or not
// closed cleanly, or a file among those found whose cluster chain is.
bool listImageTargets(const char* imageName, void (*found)(const char* name, void* context), void* context,
                      ImageReason& reason);
