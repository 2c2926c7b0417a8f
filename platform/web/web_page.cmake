# The web page, built by its own run of this project with the wasm32
# toolchain (a build cannot have two target processors), into build/web/.
include(ExternalProject)

# Found here, so that a machine without them says so when it is configured.
find_program(DGSETUP_WASM_CXX NAMES clang++ clang++-14)
find_program(DGSETUP_WASM_LD NAMES wasm-ld wasm-ld-14)
find_program(DGSETUP_WASM_OPT NAMES wasm-opt)
set(DGSETUP_WASI_SYSROOT /usr CACHE PATH "where include/wasm32-wasi (Debian's wasi-libc) lies")
if(NOT EXISTS "${DGSETUP_WASM_CXX}" OR NOT EXISTS "${DGSETUP_WASM_LD}" OR NOT EXISTS "${DGSETUP_WASM_OPT}"
   OR NOT EXISTS ${DGSETUP_WASI_SYSROOT}/include/wasm32-wasi/stdint.h)
  message(FATAL_ERROR "The web page needs clang, lld (wasm-ld), binaryen (wasm-opt) and wasi-libc: "
    "tools/setup.sh installs them. -DDGSETUP_WEB=OFF builds without the page, "
    "-DDGSETUP_MINIMAL=ON builds the Linux programs alone.")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/wasm_tools.cmake)

set(DGSETUP_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(DGSETUP_WEB_PAGE ${DGSETUP_WEB_DIR}/dgsetup.html)
set(web_arguments
  -DCMAKE_TOOLCHAIN_FILE=${CMAKE_CURRENT_LIST_DIR}/wasm32-wasi.cmake
  -DCMAKE_BUILD_TYPE=MinSizeRel
  -DBUILD_TESTING=OFF
  -DDGSETUP_WEB_OUTPUT_DIR=${DGSETUP_WEB_DIR}
  -DDGSETUP_SCRAMBLE_KEY=${DGSETUP_SCRAMBLE_KEY}
  -DDGSETUP_DEFAULT_PASSWORD=${DGSETUP_DEFAULT_PASSWORD}
  -DDGSETUP_WERROR=${DGSETUP_WERROR})
foreach(setting DGSETUP_WASM_CXX DGSETUP_WASM_OPT DGSETUP_WASI_SYSROOT)
  if(DEFINED ${setting})
    list(APPEND web_arguments -D${setting}=${${setting}})
  endif()
endforeach()
ExternalProject_Add(dgsetup_web
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/web-build
  CMAKE_ARGS ${web_arguments}
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${DGSETUP_WEB_PAGE} ${DGSETUP_WEB_DIR}/dgsetup.wasm)
