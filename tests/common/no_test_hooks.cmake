# The programs that ship carry none of the tests' hook into the file
# services: no symbol of it in their symbol tables, which must be there to
# be read.
#   cmake -DNM=nm "-DPROGRAMS=a;b" -P no_test_hooks.cmake
foreach(program ${PROGRAMS})
  execute_process(COMMAND ${NM} -C ${program} OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT symbols MATCHES "fileOpen")
    message(FATAL_ERROR "${program}: no symbol table to read (${status})")
  endif()
  string(REGEX MATCHALL "[^\n]*(fileFaultDue|failNextFileCall|clearFileFaults|pendingFaults)[^\n]*" hooks "${symbols}")
  list(JOIN hooks "\n" hooks)
  if(hooks)
    message(FATAL_ERROR "${program} carries the tests' file hook:\n${hooks}")
  endif()
endforeach()
