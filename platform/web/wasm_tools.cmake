# What the web build takes from Debian besides clang, each missing one named
# with its package when configuring: LLVM's archiver (GNU ar cannot index
# wasm objects, and wasm-ld then refuses the archives) and the C++ headers
# for wasm32. Needs DGSETUP_WASM_CXX and DGSETUP_WASI_SYSROOT.
find_program(DGSETUP_WASM_AR NAMES llvm-ar llvm-ar-14)
find_program(DGSETUP_WASM_RANLIB NAMES llvm-ranlib llvm-ranlib-14)
if(NOT DGSETUP_WASM_AR OR NOT DGSETUP_WASM_RANLIB)
  message(FATAL_ERROR "The web page needs llvm-ar and llvm-ranlib (Debian: llvm), "
    "which index wasm archives as wasm-ld reads them: tools/setup.sh installs them.")
endif()
if(NOT DGSETUP_WASM_CXX_HEADERS)
  execute_process(COMMAND ${DGSETUP_WASM_CXX} --target=wasm32-wasi --sysroot=${DGSETUP_WASI_SYSROOT}
      -E -x c++ -o /dev/null -
    INPUT_FILE ${CMAKE_CURRENT_LIST_DIR}/wasm_headers_probe.h
    RESULT_VARIABLE headers_result OUTPUT_QUIET ERROR_VARIABLE headers_error)
  if(NOT headers_result EQUAL 0)
    message(FATAL_ERROR "${DGSETUP_WASM_CXX} finds no C++ headers for wasm32 (Debian: "
      "libc++-14-dev-wasm32, and wasi-libc for the C ones; tools/setup.sh installs them): ${headers_error}")
  endif()
  set(DGSETUP_WASM_CXX_HEADERS ON CACHE INTERNAL "the C++ headers for wasm32 were found")
endif()
