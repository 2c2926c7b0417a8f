# Each Windows program's resources, compiled by mingw-w64's windres: the
# icon (drawn by make_icon.py), the application manifest (UTF-8 as the
# process code page, long paths, Windows 10 and 11, run as the user who
# starts it) and the version information, all from DGSETUP_VERSION.
# Included by windows_package.cmake, beside the programs' targets.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
# Beside the programs, wherever the package rules that read this are read.
set(resources ${PROJECT_BINARY_DIR}/platform/win32/resources)
set(icon ${resources}/dgsetup.ico)
add_custom_command(OUTPUT ${icon}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_icon.py ${icon}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_icon.py
  VERBATIM)
# Made once, before either program's resources.
add_custom_target(dgsetup_windows_icon DEPENDS ${icon})

set(description_dgsetup "DGSETUP, the settings of DIMGUARD")
set(description_dgset "DGSET, the settings of DIMGUARD from a command line")
foreach(program dgsetup dgset)
  set(description ${description_${program}})
  set(manifest ${resources}/${program}.exe.manifest)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/program.manifest.in ${manifest} @ONLY)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/program.rc.in ${resources}/${program}.rc @ONLY)
  set_source_files_properties(${resources}/${program}.rc PROPERTIES OBJECT_DEPENDS "${icon};${manifest}")
  target_sources(${program} PRIVATE ${resources}/${program}.rc)
  add_dependencies(${program} dgsetup_windows_icon)
endforeach()
