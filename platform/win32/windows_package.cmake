# The Windows programs as a zip to unpack anywhere: dgsetup.exe, dgset.exe,
# README.TXT and LICENSE.TXT (CR LF), nothing to install. `cpack -G ZIP` in
# the Windows build folder makes dgsetup-<version>-win64.zip.
include(${PROJECT_SOURCE_DIR}/cmake/package_files.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)
install(TARGETS dgsetup dgset RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/doc/README-WINDOWS.TXT DESTINATION . RENAME README.TXT)
dgsetup_crlf_text(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.TXT)
install(FILES ${CMAKE_BINARY_DIR}/package/LICENSE.TXT DESTINATION .)
set(CPACK_PACKAGE_NAME dgsetup)
set(CPACK_PACKAGE_VERSION ${DGSETUP_VERSION})
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_FILE_NAME dgsetup-${DGSETUP_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_STRIP_FILES ON)
include(CPack)
