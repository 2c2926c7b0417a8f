# Install and packages: the Linux programs with their manual pages, the
# documents Debian asks for, the DOS files for DOS users and the web page.
# Each list takes one more entry for a further program, page or DOS file.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/package_files.cmake)

# Who the packages name. A release sets both (doc/RELEASING.md); the
# local default is an address under .invalid (RFC 2606), a name that can
# never be delivered to, so that no build made here points at anyone's mailbox.
set(DGSETUP_PACKAGE_MAINTAINER "DGSETUP developers <dgsetup@example.invalid>"
  CACHE STRING "Maintainer of the packages: the .deb's Maintainer, the LSM's Maintained-by")
set(DGSETUP_HOMEPAGE "" CACHE STRING
  "Where the programs are published: the .deb's Homepage, the LSM's Primary-site; left out when empty")

# The changelog's latest entry is this version's: its date is the release's.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^dgsetup \\(${DGSETUP_VERSION}\\) ")
  message(FATAL_ERROR "doc/changelog begins with \"${changelog_head}\": "
    "its first entry must be the one for DGSETUP_VERSION ${DGSETUP_VERSION}")
endif()
# Its trailer ends in the date as Debian writes it, "Sat, 26 Dec 2026
# 12:00:00 +0000": the day, the month and the year are its words 3 to 5
# from the end.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/changelog changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
separate_arguments(trailer_words UNIX_COMMAND "${changelog_trailer}")
list(LENGTH trailer_words word_count)
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(month -1)
if(word_count GREATER 5)
  list(GET trailer_words -5 day)
  list(GET trailer_words -4 month_name)
  list(GET trailer_words -3 year)
  list(FIND months ${month_name} month)
endif()
if(month EQUAL -1 OR NOT day MATCHES "^[0-9]+$" OR NOT year MATCHES "^[0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "doc/changelog: no date in \"${changelog_trailer}\"")
endif()
math(EXPR month "${month} + 1" OUTPUT_FORMAT DECIMAL)
foreach(part month day)
  string(LENGTH ${${part}} length)
  if(length EQUAL 1)
    set(${part} 0${${part}})
  endif()
endforeach()
set(DGSETUP_RELEASE_DATE ${year}-${month}-${day})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/changelog)

set(DGSETUP_INSTALL_PROGRAMS dgsetup dgset)
set(DGSETUP_MAN_PAGES ${PROJECT_SOURCE_DIR}/doc/dgsetup.1 ${PROJECT_SOURCE_DIR}/doc/dgset.1)
set(DGSETUP_DOS_FILES)
if(DGSETUP_DOS)
  list(APPEND DGSETUP_DOS_FILES ${DGSETUP_EXE} ${DGSET_EXE})
endif()
set(DGSETUP_DOS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/dgsetup/dos)
set(package_files ${CMAKE_BINARY_DIR}/package)

# What lands where, relative to the prefix: source=installed pairs, for the
# tests that compare an install or a package with the build.
set(DGSETUP_INSTALLED_FILES)
# dgsetup_install_file(<file> <folder> <component> [<name>])
function(dgsetup_install_file file folder component)
  get_filename_component(name ${file} NAME)
  if(ARGC GREATER 3)
    set(name ${ARGV3})
  endif()
  install(FILES ${file} DESTINATION ${folder} COMPONENT ${component} RENAME ${name})
  set(DGSETUP_INSTALLED_FILES ${DGSETUP_INSTALLED_FILES} "${file}=${folder}/${name}" PARENT_SCOPE)
endfunction()

# dgsetup_gzip(<source>): its copy compressed as Debian wants it (gzip -9,
# no name or time stored), made by the build into the package folder.
set(DGSETUP_GZIPPED)
function(dgsetup_gzip source)
  get_filename_component(name ${source} NAME)
  set(copy ${package_files}/${name})
  add_custom_command(OUTPUT ${copy}.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${copy}
    COMMAND gzip -9nf ${copy}
    DEPENDS ${source}
    VERBATIM)
  set(DGSETUP_GZIPPED ${DGSETUP_GZIPPED} ${copy}.gz PARENT_SCOPE)
endfunction()

install(TARGETS ${DGSETUP_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT linux)
foreach(program IN LISTS DGSETUP_INSTALL_PROGRAMS)
  list(APPEND DGSETUP_INSTALLED_FILES "$<TARGET_FILE:${program}>=${CMAKE_INSTALL_BINDIR}/${program}")
endforeach()
# A stripped install (the packages') keeps no .comment section either, the
# compilers' names that the C library's and libstdc++'s objects bring in.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program ${DGSETUP_INSTALL_PROGRAMS})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
        COMMAND_ERROR_IS_FATAL ANY)
    endforeach()
  endif()" COMPONENT linux)

foreach(page IN LISTS DGSETUP_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])[^.]*$" "\\1" section ${name})
  dgsetup_gzip(${page})
  dgsetup_install_file(${package_files}/${name}.gz ${CMAKE_INSTALL_MANDIR}/man${section} linux)
endforeach()

# The documents (templates in debian/): the licence as Debian's
# machine-readable copyright file, the changelog, and the notes that say
# why a lintian tag stays.
# The licence's text after its copyright line, as the copyright file holds
# a text: each line one space in, an empty line as " .", none at the end.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE license_lines)
set(copyright_notice "")
set(in_notice OFF)
set(blank_lines "")
foreach(line IN LISTS license_lines)
  if(NOT in_notice)
    string(FIND "${line}" "Copyright (c) " at)
    if(at EQUAL 0)
      set(in_notice ON)
    endif()
  elseif(line STREQUAL "")
    string(APPEND blank_lines " .\n")
  else()
    if(NOT copyright_notice STREQUAL "")
      string(APPEND copyright_notice "${blank_lines}")
    endif()
    string(APPEND copyright_notice " ${line}\n")
    set(blank_lines "")
  endif()
endforeach()
string(STRIP "${copyright_notice}" copyright_notice)
set(copyright_notice " ${copyright_notice}")
set(copyright_source "")
if(DGSETUP_HOMEPAGE)
  set(copyright_source "Source: ${DGSETUP_HOMEPAGE}\n")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${package_files}/copyright @ONLY)
dgsetup_install_file(${package_files}/copyright ${CMAKE_INSTALL_DOCDIR} linux)
# Something to try DGSETUP on: the bundled stand-in DIMGUARD.COM.
dgsetup_install_file(${CMAKE_BINARY_DIR}/DIMGUARD.COM ${CMAKE_INSTALL_DOCDIR}/examples linux)
dgsetup_gzip(${PROJECT_SOURCE_DIR}/doc/changelog)
dgsetup_install_file(${package_files}/changelog.gz ${CMAKE_INSTALL_DOCDIR} linux)
add_custom_target(dgsetup_package_files ALL DEPENDS ${DGSETUP_GZIPPED})

# The web page's lintian override, where the package holds the page.
if(DGSETUP_WEB_PAGE)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/web_page.lintian-overrides.in
    ${package_files}/lintian-overrides @ONLY)
  dgsetup_install_file(${package_files}/lintian-overrides ${CMAKE_INSTALL_DATADIR}/lintian/overrides linux dgsetup)
endif()

if(DGSETUP_DOS_FILES)
  install(FILES ${DGSETUP_DOS_FILES} DESTINATION ${DGSETUP_DOS_INSTALL_DIR} COMPONENT dos)
  foreach(file IN LISTS DGSETUP_DOS_FILES)
    get_filename_component(name ${file} NAME)
    list(APPEND DGSETUP_INSTALLED_FILES "${file}=${DGSETUP_DOS_INSTALL_DIR}/${name}")
  endforeach()
  dgsetup_install_file(${PROJECT_SOURCE_DIR}/doc/README.TXT ${CMAKE_INSTALL_DOCDIR}/dos dos)
  include(${PROJECT_SOURCE_DIR}/platform/dos/dos_package.cmake)
endif()
# The web page, for anyone to open from disk or put on a static host.
if(DGSETUP_WEB_PAGE)
  dgsetup_install_file(${DGSETUP_WEB_PAGE} ${CMAKE_INSTALL_DATADIR}/dgsetup/web web dgsetup.html)
endif()

set(CPACK_PACKAGE_NAME dgsetup)
set(CPACK_PACKAGE_VERSION ${DGSETUP_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "change the delay, hotkeys and password of DIMGUARD")
set(CPACK_PACKAGE_DESCRIPTION
  "DGSETUP edits the settings record inside DIMGUARD.COM, a memory-resident
DOS screen blanker and keyboard and mouse lock: the blanking delay, the three
hotkeys and the unlock password. It can also update a resident DIMGUARD in
the memory file of an emulated PC. Its companion dgset shows or sets the same
settings from a command line, for scripts.")
if(DGSETUP_DOS_FILES)
  string(APPEND CPACK_PACKAGE_DESCRIPTION
    "\nThe DOS programs DGSETUP.EXE and DGSET.EXE come with them, in\n/usr/${DGSETUP_DOS_INSTALL_DIR}.")
endif()
if(DGSETUP_WEB_PAGE)
  string(APPEND CPACK_PACKAGE_DESCRIPTION
    "\nSo does the same program as a web page for any browser, in\n/usr/${CMAKE_INSTALL_DATADIR}/dgsetup/web.")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_DGSETUP_DOS_FILES ${DGSETUP_DOS_FILES})
if(DGSETUP_DOS_FILES)
  list(APPEND CPACK_GENERATOR ZIP)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DGSETUP_PACKAGE_MAINTAINER})
if(DGSETUP_HOMEPAGE)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${DGSETUP_HOMEPAGE})
endif()
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The ZIP holds the DOS files alone; see the generators' file.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_generators.cmake)
include(CPack)

# Every package the build offers, by one command:
#   cmake --build build --target packages
# the .deb and DGSETUP.ZIP here, the Windows zip in win32/ (added by the
# Windows build's rules). cpack brings the build up to date first.
set(package_commands COMMAND ${CMAKE_CPACK_COMMAND} -G DEB)
if(DGSETUP_DOS_FILES)
  list(APPEND package_commands COMMAND ${CMAKE_CPACK_COMMAND} -G ZIP)
endif()
add_custom_target(packages ${package_commands} WORKING_DIRECTORY ${CMAKE_BINARY_DIR} VERBATIM)

# A sanitized build's programs are not the packages' programs.
if(BUILD_TESTING AND NOT DGSETUP_SANITIZE)
  add_subdirectory(tests/install)
endif()
