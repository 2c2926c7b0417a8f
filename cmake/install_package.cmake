# Install and packages: the Linux program with its manual page, and the DOS
# files for DOS users. Each list takes one more entry for a further program,
# page or DOS file.
include(GNUInstallDirs)

set(DGSETUP_PACKAGE_MAINTAINER "DGSETUP developers <dgsetup@example.org>"
  CACHE STRING "Maintainer field of the Debian package")

set(DGSETUP_INSTALL_PROGRAMS dgsetup dgset)
set(DGSETUP_MAN_PAGES ${PROJECT_SOURCE_DIR}/doc/dgsetup.1 ${PROJECT_SOURCE_DIR}/doc/dgset.1)
set(DGSETUP_DOS_FILES)
if(DGSETUP_DOS)
  list(APPEND DGSETUP_DOS_FILES ${DGSETUP_EXE} ${DGSET_EXE} ${PROJECT_SOURCE_DIR}/doc/README.TXT)
endif()
set(DGSETUP_DOS_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/dgsetup/dos)

# What lands where, relative to the prefix: source=installed pairs, for the
# tests that compare an install or a package with the build.
set(DGSETUP_INSTALLED_FILES)
foreach(program IN LISTS DGSETUP_INSTALL_PROGRAMS)
  list(APPEND DGSETUP_INSTALLED_FILES "$<TARGET_FILE:${program}>=${CMAKE_INSTALL_BINDIR}/${program}")
endforeach()

install(TARGETS ${DGSETUP_INSTALL_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT linux)
foreach(page IN LISTS DGSETUP_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "^.*\\.([1-9])[^.]*$" "\\1" section ${name})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT linux)
  list(APPEND DGSETUP_INSTALLED_FILES "${page}=${CMAKE_INSTALL_MANDIR}/man${section}/${name}")
endforeach()
if(DGSETUP_DOS_FILES)
  install(FILES ${DGSETUP_DOS_FILES} DESTINATION ${DGSETUP_DOS_INSTALL_DIR} COMPONENT dos)
  # The same files at the top of DGSETUP.ZIP, the way DOS users unpack them;
  # only the ZIP asks for this component.
  install(FILES ${DGSETUP_DOS_FILES} DESTINATION . COMPONENT dos_zip EXCLUDE_FROM_ALL)
  foreach(file IN LISTS DGSETUP_DOS_FILES)
    get_filename_component(name ${file} NAME)
    list(APPEND DGSETUP_INSTALLED_FILES "${file}=${DGSETUP_DOS_INSTALL_DIR}/${name}")
  endforeach()
endif()
# The web page, for anyone to open from disk or put on a static host.
if(DGSETUP_WEB_PAGE)
  install(FILES ${DGSETUP_WEB_PAGE} DESTINATION ${CMAKE_INSTALL_DATADIR}/dgsetup/web COMPONENT web)
  list(APPEND DGSETUP_INSTALLED_FILES "${DGSETUP_WEB_PAGE}=${CMAKE_INSTALL_DATADIR}/dgsetup/web/dgsetup.html")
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
    " The DOS programs DGSETUP.EXE and DGSET.EXE come with them,\nin /usr/${DGSETUP_DOS_INSTALL_DIR}.")
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_DGSETUP_DOS_FILES ${DGSETUP_DOS_FILES})
if(DGSETUP_DOS_FILES)
  list(APPEND CPACK_GENERATOR ZIP)
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${DGSETUP_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The ZIP holds the DOS files alone; see the generators' file.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package_generators.cmake)
include(CPack)

if(BUILD_TESTING)
  add_subdirectory(tests/install)
endif()
