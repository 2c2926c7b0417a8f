// The DIMGUARD.COM files a disk image holds, for a front end that offers
// them to be opened: every FAT volume, every directory.
#pragma once

#include <cstddef>

#include "image_reason.h"

// Calls found(name, context) with each one's IMAGE::[N:]PATH name (N only
// where the image has partitions), volume by volume, as the walk meets
// them; only names that open the very entry they were built from (an
// ambiguous one is left out). The image is opened for reading only.
// Refuses, as opening would, an image that is damaged or not closed
// cleanly, or one whose files found or their directories share clusters
// with anything else; then no name is offered.
bool listImageTargets(const char* imageName, void (*found)(const char* name, void* context), void* context,
                      ImageReason& reason);
