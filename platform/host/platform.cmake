# What the POSIX host wants of the build (doc/PORTING.md), read before the
# core's targets.
# Room for the sampled signature search's tables.
set(DGSETUP_SAMPLED_SEARCH ON)
# Targets inside disk images (IMAGE::PATH), and names as long as PATH_MAX.
set(DGSETUP_DISK_IMAGES ON)
set(DGSETUP_NAME_SIZE 4096)
# Linux's ways with names and text: a name in a message as typed (the file
# system tells case apart), one file name on DGSETUP's command line at most
# (a shell expands wildcards), and DGSETUP's help and messages into a file
# or pipe ended by LF.
add_compile_definitions(DGSETUP_NAMES_AS_TYPED DGSETUP_ONE_NAME_ONLY DGSETUP_TEXT_LINES)
# Its programs run on the machine that builds them: tools/ and tests/, and
# the host's own tests in tests/.
set(DGSETUP_TOOLS_AND_TESTS ON)
set(DGSETUP_HOST_TESTS ON)
set(DGSETUP_PLATFORM_TESTS "")
# The install rules, the .deb and DGSETUP.ZIP, with the DOS files.
set(DGSETUP_PACKAGE_RULES cmake/install_package.cmake)
# The DOS programs, the web page and the Windows programs, beside it.
set(DGSETUP_SIDE_BUILDS dos web windows)
# The hardening Debian builds its packages with, before any target.
include(${PROJECT_SOURCE_DIR}/cmake/hardening.cmake)
