# tavrin_add_test(<name> [STANDALONE] SOURCES <files...> [LIBS <targets...>] [LABELS <labels...>])
# One QtTest executable, registered with CTest. Widgets render offscreen, so tests
# never need a display; each test main isolates HOME and the XDG folders itself.
# STANDALONE tests link none of the program's libraries (the driver's tests): they
# use QTEST_APPLESS_MAIN instead of the shared test main.
function(tavrin_add_test name)
  cmake_parse_arguments(ARG "STANDALONE" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(NOT ARG_STANDALONE)
    target_link_libraries(${name} PRIVATE tavrin_test_support)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Qt5::Test)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    TIMEOUT 300)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
