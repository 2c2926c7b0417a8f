# What the web page wants of the build (doc/PORTING.md), read before the
# core's targets.
# The module stays small: the files it is given are a few kilobytes, searched
# byte by byte.
set(DGSETUP_SAMPLED_SEARCH OFF)
# Its own build makes the module and the page only: the sample maker and the
# tests are programs of the machine that builds it, which tests the page.
set(DGSETUP_TOOLS_AND_TESTS OFF)
set(DGSETUP_HOST_TESTS OFF)
set(DGSETUP_PLATFORM_TESTS "")
set(DGSETUP_PACKAGE_RULES "")
set(DGSETUP_SIDE_BUILDS "")
