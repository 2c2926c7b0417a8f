# The fuzz targets as tests, each fuzzing for DGSETUP_FUZZ_SECONDS on the
# seeds kept in seeds/. They need clang++ with libFuzzer; without it the
# tests are skipped.
set(DGSETUP_FUZZ_SECONDS 30 CACHE STRING "how long each fuzz test fuzzes")
find_program(DGSETUP_FUZZ_CXX NAMES clang++ clang++-14 DOC "clang++ with libFuzzer, for the fuzz targets")
find_program(DGSETUP_FUZZ_CC NAMES clang clang-14 DOC "clang, for libtermkey under the sanitizers")

set(fuzz_dir ${CMAKE_CURRENT_LIST_DIR})
set(fuzz_build ${CMAKE_CURRENT_BINARY_DIR}/fuzz)
set(fuzz_skip_reason "")
if(NOT DGSETUP_FUZZ_CXX OR NOT DGSETUP_FUZZ_CC)
  set(fuzz_skip_reason "no clang++ and clang (Debian: clang, libclang-rt-14-dev)")
else()
  set(probe ${CMAKE_CURRENT_BINARY_DIR}/fuzz_probe)
  file(WRITE ${probe}.cpp "extern \"C\" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n")
  execute_process(COMMAND ${DGSETUP_FUZZ_CXX} -fsanitize=fuzzer,address,undefined ${probe}.cpp -o ${probe}
    RESULT_VARIABLE probe_result OUTPUT_QUIET ERROR_QUIET)
  if(NOT probe_result EQUAL 0)
    set(fuzz_skip_reason "${DGSETUP_FUZZ_CXX} cannot link -fsanitize=fuzzer (Debian: libclang-rt-14-dev)")
  endif()
endif()

# fuzz_keys runs libtermkey built from Debian's source of the version we
# link, under the sanitizers too. tools/setup.sh fetches that source;
# configuring only looks for it.
set(DGSETUP_TERMKEY_SOURCE /var/cache/dgsetup/libtermkey CACHE PATH
  "Debian's source of the installed libtermkey (tools/setup.sh puts it there), for fuzz_keys")
set(termkey_skip_reason "")
set(termkey_source ${DGSETUP_TERMKEY_SOURCE})
if(fuzz_skip_reason STREQUAL "")
  execute_process(COMMAND dpkg-query -W "-f=\${Version}" libtermkey-dev
    OUTPUT_VARIABLE termkey_installed ERROR_QUIET)
  # The version the source is of: the first line of its Debian changelog.
  set(termkey_fetched "")
  if(EXISTS ${DGSETUP_TERMKEY_SOURCE}/debian/changelog)
    file(STRINGS ${DGSETUP_TERMKEY_SOURCE}/debian/changelog termkey_fetched LIMIT_COUNT 1)
    string(REGEX REPLACE "^[^(]*\\(([^)]*)\\).*" "\\1" termkey_fetched "${termkey_fetched}")
  endif()
  if(NOT EXISTS ${DGSETUP_TERMKEY_SOURCE}/termkey.c)
    set(termkey_skip_reason "no libtermkey source in ${DGSETUP_TERMKEY_SOURCE} (tools/setup.sh fetches it)")
  elseif(NOT termkey_fetched STREQUAL termkey_installed)
    set(termkey_skip_reason "the libtermkey source in ${DGSETUP_TERMKEY_SOURCE} is of version \"${termkey_fetched}\", the installed libtermkey-dev of \"${termkey_installed}\" (tools/setup.sh fetches the installed one)")
  endif()
  if(NOT termkey_skip_reason STREQUAL "")
    set(termkey_source "")
    message(STATUS "fuzz_keys skipped: ${termkey_skip_reason}")
  endif()
endif()

if(fuzz_skip_reason STREQUAL "")
  include(ExternalProject)
  ExternalProject_Add(dgsetup_fuzz
    SOURCE_DIR ${fuzz_dir}
    BINARY_DIR ${fuzz_build}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${DGSETUP_FUZZ_CXX} -DDGSETUP_SOURCE_DIR=${PROJECT_SOURCE_DIR}
      -DDGSETUP_SCRAMBLE_KEY=${DGSETUP_SCRAMBLE_KEY} -DDGSETUP_DEFAULT_PASSWORD=${DGSETUP_DEFAULT_PASSWORD}
      -DCMAKE_C_COMPILER=${DGSETUP_FUZZ_CC} -DTERMKEY_SOURCE_DIR=${termkey_source}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON)
else()
  message(STATUS "Fuzz tests skipped: ${fuzz_skip_reason}")
endif()

# Disk images: the seeds are small images whole.
set(fuzz_options_disk_image -max_len=131072)
set(fuzz_options_container -max_len=262144)
# Room for starting up and the last input on top of the fuzzing time.
math(EXPR fuzz_timeout "${DGSETUP_FUZZ_SECONDS} + 120")
foreach(target keys target_file setting_line disk_image container)
  if(target STREQUAL "keys" AND fuzz_skip_reason STREQUAL "" AND NOT termkey_skip_reason STREQUAL "")
    add_test(NAME fuzz_${target} COMMAND ${fuzz_dir}/run_fuzz.sh --skip "${termkey_skip_reason}")
  elseif(fuzz_skip_reason STREQUAL "")
    add_test(NAME fuzz_${target}
      COMMAND ${fuzz_dir}/run_fuzz.sh ${fuzz_build}/fuzz_${target} ${fuzz_dir}/seeds/${target}
        ${fuzz_build}/run_${target} ${DGSETUP_FUZZ_SECONDS} ${fuzz_options_${target}})
  else()
    add_test(NAME fuzz_${target} COMMAND ${fuzz_dir}/run_fuzz.sh --skip "${fuzz_skip_reason}")
  endif()
  set_tests_properties(fuzz_${target} PROPERTIES LABELS fuzz SKIP_RETURN_CODE 77
    TIMEOUT ${fuzz_timeout})
endforeach()
