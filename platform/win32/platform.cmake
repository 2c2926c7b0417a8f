# What the Windows console wants of the build (doc/PORTING.md), read before
# the core's targets.
# Room for the sampled signature search's tables.
set(DGSETUP_SAMPLED_SEARCH ON)
# Targets inside disk images (IMAGE::PATH), and names as long as a "\\?\"
# name's 32767 characters (the file layer opens long names that way).
set(DGSETUP_DISK_IMAGES ON)
set(DGSETUP_NAME_SIZE 32768)
# One file name on DGSETUP's command line at most: a Windows program may
# get a wildcard expanded into many names.
add_compile_definitions(DGSETUP_ONE_NAME_ONLY)
# The portable tests and its own, run under wine (the toolchain file's
# emulator); the POSIX host's are not its.
set(DGSETUP_TOOLS_AND_TESTS ON)
set(DGSETUP_HOST_TESTS OFF)
set(DGSETUP_PLATFORM_TESTS win32)
# The Windows zip.
set(DGSETUP_PACKAGE_RULES platform/win32/windows_package.cmake)
set(DGSETUP_SIDE_BUILDS "")
