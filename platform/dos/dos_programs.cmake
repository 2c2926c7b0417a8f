# DOS programs with the host's g++ in 16-bit mode (code for a 386 in real
# mode), linked into flat images in one 64 KiB segment: DGSETUP.EXE and its
# companions (platform/dos/) and the DOS test helpers (tests/dos/). Read by
# the top level before either folder.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(dos_cxx_default ${CMAKE_CXX_COMPILER})
else()
  find_program(dos_cxx_default NAMES g++ REQUIRED)
endif()
set(DGSETUP_DOS_CXX ${dos_cxx_default} CACHE FILEPATH "g++ that builds the DOS programs with -m16")
if(CMAKE_OBJCOPY)
  set(dos_objcopy_default ${CMAKE_OBJCOPY})
else()
  find_program(dos_objcopy_default NAMES objcopy REQUIRED)
endif()
set(DGSETUP_DOS_OBJCOPY ${dos_objcopy_default} CACHE FILEPATH "objcopy that flattens the DOS images")

set(dos_target_flags -m16 -march=i386 -ffreestanding -fno-pic)
# -fcf-protection=none: no ENDBR32, which a 386 does not know.
# -mpreferred-stack-boundary=2: no stack realignment code, SSE is not used.
# -Wno-psabi: vector types passed between functions of this one build
# cannot meet another ABI.
# -malign-data=abi: no 32-byte alignment of larger arrays, whose padding a
# program of at most 10 KiB cannot spare.
set(dos_cxx_flags ${dos_target_flags} -std=c++20 -Os -malign-data=abi -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -fno-threadsafe-statics -fno-stack-protector
  -fcf-protection=none -mpreferred-stack-boundary=2 -ffunction-sections -fdata-sections
  ${DGSETUP_WARNINGS} -Wno-psabi -I${PROJECT_SOURCE_DIR})
foreach(setting IN LISTS DGSETUP_SETTINGS)
  list(APPEND dos_cxx_flags -D${setting})
endforeach()
# The signature search goes byte by byte: the host's skip over one byte pair
# in 48 needs about 2 KiB of tables besides its code, which a program of at
# most 10 KiB cannot spare, and a target file on DOS is a few kilobytes.
list(APPEND dos_cxx_flags -DDGSETUP_SAMPLED_SEARCH=0)
# No targets inside disk images: DOS reaches them through its own drives.
list(APPEND dos_cxx_flags -DDGSETUP_DISK_IMAGES=0)
# A name fits DOS's command line, 127 characters.
list(APPEND dos_cxx_flags -DDGSETUP_NAME_SIZE=128)
# The command tail is the very bytes typed, so typedLength is a constant.
list(APPEND dos_cxx_flags -DDGSETUP_TYPED_AS_SHOWN)
# A DOS name holds no control codes: a name that does opens nothing, and
# DOS's own shell takes CR and LF out of the command line. So a name is
# shown as plain text.
list(APPEND dos_cxx_flags -DDGSETUP_GLYPHS_AS_TEXT)
# The 32-bit C and C++ headers that -m16 reads come with g++-multilib;
# without them the build would stop deep in the first source.
if(NOT DGSETUP_DOS_HEADERS)
  execute_process(COMMAND ${DGSETUP_DOS_CXX} ${dos_cxx_flags} -fsyntax-only -x c++
      ${CMAKE_CURRENT_LIST_DIR}/dos_headers_probe.h
    RESULT_VARIABLE headers_result OUTPUT_QUIET ERROR_VARIABLE headers_error)
  if(NOT headers_result EQUAL 0)
    message(FATAL_ERROR "The DOS programs need ${DGSETUP_DOS_CXX}'s 32-bit headers for -m16 (Debian: "
      "g++-multilib; tools/setup.sh installs it). -DDGSETUP_DOS=OFF builds without the DOS programs, "
      "-DDGSETUP_MINIMAL=ON builds the Linux programs alone. The compiler said: ${headers_error}")
  endif()
  set(DGSETUP_DOS_HEADERS ON CACHE INTERNAL "the headers the DOS build needs were found")
endif()

# Every input section must have its place in our scripts: a stray one would
# land outside the segment or drag a gap into the image.
set(dos_link_flags ${dos_target_flags} -nostdlib -static -no-pie -Wl,--nmagic,--gc-sections,--build-id=none,--no-warn-rwx-segments,--orphan-handling=error)

# Each program's ELF image, NAME.elf, for looking at its code.
set(dos_objects ${CMAKE_BINARY_DIR}/platform/dos/objects)
set(DGSETUP_DOS_ELF_DIR ${dos_objects})
file(MAKE_DIRECTORY ${dos_objects})

# dos_object(<var> <program> <source>): compiles one C++ or assembler source
# for one program; each program has objects of its own, so no two targets
# build the same file, and each knows its own name (DOS_PROGRAM_NAME).
function(dos_object var program source)
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR} ${source})
  string(REPLACE "/" "_" name ${name})
  set(object ${dos_objects}/${program}/${name}.o)
  file(MAKE_DIRECTORY ${dos_objects}/${program})
  get_filename_component(stem ${program} NAME_WE)
  add_custom_command(OUTPUT ${object}
    COMMAND ${DGSETUP_DOS_CXX} ${dos_cxx_flags} -DDOS_PROGRAM_NAME="${stem}" -MD -MF ${object}.d
      -c ${source} -o ${object}
    DEPENDS ${source}
    DEPFILE ${object}.d
    COMMENT "Compiling ${name} for ${program}"
    VERBATIM)
  set(${var} ${object} PARENT_SCOPE)
endfunction()

# dos_program(<file> <linker script> <sources>...): links an ELF image laid
# out by the script, then takes its bytes out flat. (Linking straight to
# binary output loses references to duplicate inline variables, which the
# ELF linker alone merges.)
function(dos_program file script)
  get_filename_component(name ${file} NAME)
  set(objects)
  foreach(source IN LISTS ARGN)
    dos_object(object ${name} ${source})
    list(APPEND objects ${object})
  endforeach()
  set(elf ${dos_objects}/${name}.elf)
  add_custom_command(OUTPUT ${file}
    COMMAND ${DGSETUP_DOS_CXX} ${dos_link_flags} -Wl,-T,${script},-Map,${elf}.map ${objects} -o ${elf}
    COMMAND ${DGSETUP_DOS_OBJCOPY} -O binary ${elf} ${file}
    DEPENDS ${objects} ${script}
    COMMENT "Linking ${name}"
    VERBATIM)
endfunction()

