// The three standard descriptors, as a program of ours finds them at start.
#pragma once

// A standard descriptor that whoever started the program left closed would
// be taken by the first file opened, the target among them: the program's
// output would be written into it, or keys read from it. So each closed one
// is opened on /dev/null before anything else. False when that failed.
bool standardDescriptorsOpen();

// Whether fd (0 to 2) was found closed and now stands on /dev/null: what is
// written there goes nowhere, as into the Windows console's missing handle.
bool standardDescriptorFilled(int fd);
