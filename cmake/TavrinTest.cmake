# tavrin_add_test(<name> SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# One QtTest executable, registered with CTest. Widgets render offscreen, so tests
# never need a display; each test main isolates HOME and the XDG folders itself.
function(tavrin_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE tavrin_test_support ${ARG_LIBS} Qt5::Test)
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
