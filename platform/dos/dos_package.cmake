# DGSETUP.ZIP, the DOS package in the layout FreeDOS's package tools take
# (`cpack -G ZIP`, component dos_zip, see package_generators.cmake):
#   APPINFO\DGSETUP.LSM    what the package is, in the LSM's fields
#   BIN\DGSETUP.EXE, BIN\DGSET.EXE
#   DOC\DGSETUP\README.TXT, DOC\DGSETUP\LICENSE.TXT
#   SOURCE\DGSETUP\SOURCES.ZIP   the source folder, its files under their own names
# Every name in it 8.3, every text CR LF.
set(dos_package ${package_files}/dos)

set(lsm_fields
  "Title:          DGSETUP"
  "Version:        ${DGSETUP_VERSION}"
  "Entered-date:   ${DGSETUP_RELEASE_DATE}"
  "Description:    Shows and changes the delay, hotkeys and password of DIMGUARD"
  "Keywords:       dimguard, screen blanker, keyboard lock, settings, dgset"
  "Author:         ${DGSETUP_COPYRIGHT_HOLDERS}"
  "Maintained-by:  ${DGSETUP_PACKAGE_MAINTAINER}")
if(DGSETUP_HOMEPAGE)
  list(APPEND lsm_fields "Primary-site:   ${DGSETUP_HOMEPAGE}")
endif()
list(APPEND lsm_fields
  "Platforms:      DOS (80386 or later)"
  "Copying-policy: MIT")
list(JOIN lsm_fields "\r\n" lsm_text)
dgsetup_write_file(${dos_package}/DGSETUP.LSM "Begin3\r\n${lsm_text}\r\nEnd\r\n")
dgsetup_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE ${dos_package}/LICENSE.TXT)

# The source: the files git keeps, or, outside a git checkout, every file
# but build folders. Listed when CMake runs: a new file comes in
# with the next run.
find_package(Git QUIET)
set(source_files "")
if(GIT_FOUND AND EXISTS ${PROJECT_SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} ls-files
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE source_files RESULT_VARIABLE git_status ERROR_QUIET)
  if(NOT git_status EQUAL 0)
    set(source_files "")
  endif()
  string(REGEX REPLACE "\n$" "" source_files "${source_files}")
  string(REPLACE "\n" ";" source_files "${source_files}")
endif()
if(NOT source_files)
  file(GLOB_RECURSE source_files RELATIVE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/*)
  list(FILTER source_files EXCLUDE REGEX "^(build[^/]*|\\.git)/")
endif()
# A file in the middle of a merge is listed once for each side.
list(REMOVE_DUPLICATES source_files)
# Python's caches are no source, even where git keeps some.
list(FILTER source_files EXCLUDE REGEX "^$|(^|/)__pycache__/")
list(JOIN source_files "\n" source_list)
dgsetup_write_file(${dos_package}/sources.txt "${source_list}\n")
list(TRANSFORM source_files PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE source_paths)
# Stamped with the release's date, so that the same source makes the same zip.
add_custom_command(OUTPUT ${dos_package}/SOURCES.ZIP
  COMMAND ${CMAKE_COMMAND} -E rm -f ${dos_package}/SOURCES.ZIP
  COMMAND ${CMAKE_COMMAND} -E tar cf ${dos_package}/SOURCES.ZIP --format=zip
    --mtime=${DGSETUP_RELEASE_DATE} --files-from=${dos_package}/sources.txt
  WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
  DEPENDS ${source_paths} ${dos_package}/sources.txt
  COMMENT "Packing the source into SOURCES.ZIP"
  VERBATIM)
add_custom_target(dgsetup_dos_sources ALL DEPENDS ${dos_package}/SOURCES.ZIP)

# Only the ZIP asks for this component.
install(FILES ${dos_package}/DGSETUP.LSM DESTINATION APPINFO COMPONENT dos_zip EXCLUDE_FROM_ALL)
install(FILES ${DGSETUP_DOS_FILES} DESTINATION BIN COMPONENT dos_zip EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/doc/README.TXT ${dos_package}/LICENSE.TXT
  DESTINATION DOC/DGSETUP COMPONENT dos_zip EXCLUDE_FROM_ALL)
install(FILES ${dos_package}/SOURCES.ZIP DESTINATION SOURCE/DGSETUP COMPONENT dos_zip EXCLUDE_FROM_ALL)

# The package's tree: source=entry pairs, for its test.
set(DGSETUP_DOS_PACKAGE_FILES
  "${dos_package}/DGSETUP.LSM=APPINFO/DGSETUP.LSM"
  "${DGSETUP_EXE}=BIN/DGSETUP.EXE"
  "${DGSET_EXE}=BIN/DGSET.EXE"
  "${PROJECT_SOURCE_DIR}/doc/README.TXT=DOC/DGSETUP/README.TXT"
  "${dos_package}/LICENSE.TXT=DOC/DGSETUP/LICENSE.TXT"
  "${dos_package}/SOURCES.ZIP=SOURCE/DGSETUP/SOURCES.ZIP")
