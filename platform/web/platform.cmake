# What the web page wants of the build (doc/PORTING.md), read before the
# core's targets.
# The sampled search: a file of any size is read in slices as it goes, and
# the byte loop could not keep up with the reading.
set(DGSETUP_SAMPLED_SEARCH ON)
# A picked disk image: the file inside it as IMAGE::[N:]PATH, the picked
# file's name and the path inside each with room of the page's own.
set(DGSETUP_DISK_IMAGES ON)
set(DGSETUP_NAME_SIZE 512)
# Its own build makes the module and the page only: the sample maker and the
# tests are programs of the machine that builds it, which tests the page.
set(DGSETUP_TOOLS_AND_TESTS OFF)
set(DGSETUP_HOST_TESTS OFF)
set(DGSETUP_PLATFORM_TESTS "")
set(DGSETUP_PACKAGE_RULES "")
set(DGSETUP_SIDE_BUILDS "")
