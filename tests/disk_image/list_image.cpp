// The listing entry as a command for the disk image test: list_image IMAGE
// prints the DIMGUARD.COM files the image holds and ends with the entry's
// status.
#include "platform/program_entry.h"

int main(int argc, char** argv) { return argc == 2 ? listImageFiles(argv[1]) : 2; }
