# Read by cpack for each generator. The ZIP is for DOS users: DGSETUP.ZIP
# in FreeDOS's package layout (platform/dos/dos_package.cmake), 8.3 names.
if(CPACK_GENERATOR STREQUAL "ZIP")
  if(NOT CPACK_DGSETUP_DOS_FILES)
    message(FATAL_ERROR "DGSETUP.ZIP holds the DOS files: configure with -DDGSETUP_DOS=ON")
  endif()
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL dos_zip)
  set(CPACK_ARCHIVE_DOS_ZIP_FILE_NAME DGSETUP)
  set(CPACK_ARCHIVE_FILE_EXTENSION ZIP)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
endif()
