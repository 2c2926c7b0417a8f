# What the Windows console wants of the build (doc/PORTING.md), read before
# the core's targets.
# Room for the sampled signature search's tables.
set(DGSETUP_SAMPLED_SEARCH ON)
# The portable tests and its own, run under wine (the toolchain file's
# emulator); the POSIX host's are not its.
set(DGSETUP_TOOLS_AND_TESTS ON)
set(DGSETUP_HOST_TESTS OFF)
set(DGSETUP_PLATFORM_TESTS win32)
# The Windows zip.
set(DGSETUP_PACKAGE_RULES cmake/windows_package.cmake)
set(DGSETUP_SIDE_BUILDS "")
