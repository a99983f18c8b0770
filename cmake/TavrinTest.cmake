# tavrin_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>] [FILE_FORMAT|STANDALONE])
# One QtTest executable, registered with CTest. Widgets render offscreen, so tests
# never need a display; each test main isolates HOME and the XDG folders itself.
# FILE_FORMAT: a test of persistence and files, on tavrin_file_test_support
# (TAVRIN_FILE_TEST_MAIN) instead of the whole program's test support.
# STANDALONE: a test that links none of the program's libraries (the driver's tests),
# with QTEST_APPLESS_MAIN instead of a shared test main.
function(tavrin_add_test name)
  cmake_parse_arguments(ARG "FILE_FORMAT;STANDALONE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_STANDALONE)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  elseif(ARG_FILE_FORMAT)
    target_link_libraries(${name} PRIVATE tavrin_file_test_support ${ARG_LIBS} Qt5::Test)
  else()
    target_link_libraries(${name} PRIVATE tavrin_test_support ${ARG_LIBS} Qt5::Test)
  endif()
  # Tests drive the adapter library through its test hooks.
  set_target_properties(${name} PROPERTIES VARNIX3_TEST_HOOKS ON)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
