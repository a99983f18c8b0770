# cmake -DPROGRAM_LIBRARY=<libvarnix3.so> -DTEST_LIBRARY=<libvarnix3_emu.so> -P check_exports.cmake
# The program's adapter library exports the API and no test hook; the tests' build exports both.
function(dynamic_symbols library out)
  execute_process(COMMAND nm -D --defined-only ${library}
    OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "nm -D failed on ${library}")
  endif()
  set(${out} "${symbols}" PARENT_SCOPE)
endfunction()

dynamic_symbols(${PROGRAM_LIBRARY} program)
dynamic_symbols(${TEST_LIBRARY} tests)

if(NOT program MATCHES " msp_Startup\n")
  message(FATAL_ERROR "${PROGRAM_LIBRARY} does not export msp_Startup")
endif()
if(program MATCHES "vx3emu_")
  string(REGEX MATCHALL "vx3emu_[A-Za-z0-9_]*" hooks "${program}")
  message(FATAL_ERROR "${PROGRAM_LIBRARY} exports test hooks: ${hooks}")
endif()
foreach(symbol msp_Startup vx3emu_set_clock vx3emu_fail_call vx3emu_log_enable)
  if(NOT tests MATCHES " ${symbol}\n")
    message(FATAL_ERROR "${TEST_LIBRARY} does not export ${symbol}")
  endif()
endforeach()
message(STATUS "program library: API only; test library: API and hooks")
