# veltaro_add_test(NAME SOURCES ... LIBS ... [NEEDS_CERTS])
# One QTest executable, registered with CTest and run on the offscreen platform. NEEDS_CERTS:
# the test certificates are made first, and VELTARO_TEST_CERT_DIR names their folder.
function(veltaro_add_test name)
  cmake_parse_arguments(ARG "NEEDS_CERTS" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test veltaro_options ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT 300)
  if(ARG_NEEDS_CERTS)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED certs)
    target_compile_definitions(${name} PRIVATE VELTARO_TEST_CERT_DIR="${VELTARO_TEST_CERT_DIR}")
  endif()
endfunction()
