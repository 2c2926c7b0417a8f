# dgsetup.exe and dgset.exe for Windows, built beside the Linux programs in a
# build folder of their own (win32/, with mingw-w64-x86_64.cmake beside this file), and
# their tests under wine as one test of this build, compared with this
# build's programs and expected texts.
option(DGSETUP_WINDOWS "Also build the Windows programs with mingw-w64 and test them under wine" ON)
if(NOT DGSETUP_WINDOWS)
  return()
endif()
find_program(DGSETUP_MINGW_CXX x86_64-w64-mingw32-g++-posix)
find_program(DGSETUP_WINE wine)
if(NOT EXISTS "${DGSETUP_MINGW_CXX}" OR NOT EXISTS "${DGSETUP_WINE}")
  message(FATAL_ERROR "The Windows programs need x86_64-w64-mingw32-g++-posix (Debian: "
    "g++-mingw-w64-x86-64-posix) and their tests wine (Debian: wine, wine64): tools/setup.sh installs them. "
    "-DDGSETUP_WINDOWS=OFF builds without them, -DDGSETUP_MINIMAL=ON builds the Linux programs alone.")
endif()

include(ExternalProject)
set(windows_build ${CMAKE_BINARY_DIR}/win32)
ExternalProject_Add(dgsetup_windows
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${windows_build}
  PREFIX ${CMAKE_BINARY_DIR}/win32-project
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DDGSETUP_SCRAMBLE_KEY=${DGSETUP_SCRAMBLE_KEY}
    -DDGSETUP_DEFAULT_PASSWORD=${DGSETUP_DEFAULT_PASSWORD}
    -DBUILD_TESTING=${BUILD_TESTING}
    -DDGSETUP_HOST_BUILD=${CMAKE_BINARY_DIR}
    -DDGSETUP_WERROR=${DGSETUP_WERROR}
  INSTALL_COMMAND ""
  # Its own make decides what is out of date.
  BUILD_ALWAYS ON
  EXCLUDE_FROM_ALL OFF)
# Its zip with the other packages.
if(TARGET packages)
  add_dependencies(packages dgsetup_windows)
  add_custom_command(TARGET packages POST_BUILD
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${windows_build}/CPackConfig.cmake
    WORKING_DIRECTORY ${windows_build} VERBATIM)
endif()
if(BUILD_TESTING)
  # Its tests compare with these.
  add_dependencies(dgsetup_windows dgsetup dgset expected_text dgsetup_make_sample)
  add_test(NAME windows COMMAND ${PROJECT_SOURCE_DIR}/tests/win32/run_windows_tests.sh ${windows_build})
  set_tests_properties(windows PROPERTIES TIMEOUT 900)
  # Each program's version information, manifest and icon, read back from
  # the .exe by mingw-w64's windres.
  find_program(DGSETUP_WINDRES x86_64-w64-mingw32-windres REQUIRED)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  include(${PROJECT_SOURCE_DIR}/cmake/package_files.cmake)
  foreach(program dgsetup dgset)
    add_test(NAME windows_resources_${program}
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/win32/resources_check.py ${DGSETUP_WINDRES}
        ${windows_build}/platform/win32/${program}.exe ${windows_build}/platform/win32/resources/dgsetup.ico
        ${DGSETUP_VERSION} ${DGSETUP_COPYRIGHT_HOLDERS})
  endforeach()
endif()
