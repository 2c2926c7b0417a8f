# Files the packages carry besides the programs, made from the one version
# and the licence in the source folder: included by the install rules of
# the Linux build and of the Windows one.

# dgsetup_crlf_text(<source> <destination>): a copy with CR LF line ends,
# for DOS and Windows users; remade when the source changes.
function(dgsetup_crlf_text source destination)
  configure_file(${source} ${destination} @ONLY NEWLINE_STYLE CRLF)
endfunction()

# dgsetup_write_file(<file> <text>): the text, written only when it differs
# from what the file holds, so that what depends on it is not remade.
function(dgsetup_write_file file text)
  if(EXISTS ${file})
    file(READ ${file} old)
    if(old STREQUAL text)
      return()
    endif()
  endif()
  file(WRITE ${file} "${text}")
endfunction()

# The version's numbers, for the Windows version resource.
string(REGEX MATCH "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$" version_parts ${DGSETUP_VERSION})
if(NOT version_parts)
  message(FATAL_ERROR "DGSETUP_VERSION ${DGSETUP_VERSION} is not MAJOR.MINOR.PATCH")
endif()
set(DGSETUP_VERSION_MAJOR ${CMAKE_MATCH_1})
set(DGSETUP_VERSION_MINOR ${CMAKE_MATCH_2})
set(DGSETUP_VERSION_PATCH ${CMAKE_MATCH_3})

# The licence's holders and its year, as the packages' own notices name them.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE DGSETUP_LICENSE_TEXT)
string(REGEX MATCH "Copyright \\(c\\) ([0-9]+) ([^\n]+)" copyright_line "${DGSETUP_LICENSE_TEXT}")
if(NOT copyright_line)
  message(FATAL_ERROR "LICENSE names no copyright holder")
endif()
set(DGSETUP_COPYRIGHT_YEAR ${CMAKE_MATCH_1})
set(DGSETUP_COPYRIGHT_HOLDERS ${CMAKE_MATCH_2})
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
