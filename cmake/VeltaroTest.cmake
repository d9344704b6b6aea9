# veltaro_add_test(NAME SOURCES ... LIBS ... [NEEDS_CERTS] [ENV VARIABLE=VALUE ...])
# One QTest executable, registered with CTest and run on the offscreen platform. Paths of the
# build and the checkout reach the test in its environment (ENV; testing/buildpaths.h reads
# them), never compiled in, so that a clone in another folder reuses the compiler cache.
# NEEDS_CERTS: the test certificates are made first, in VELTARO_TEST_CERT_DIR.
function(veltaro_add_test name)
  cmake_parse_arguments(ARG "NEEDS_CERTS" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE Qt6::Test veltaro_test_headers veltaro_options
                        ${ARG_LIBS})
  add_test(NAME ${name} COMMAND ${name})
  add_dependencies(test-programs ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${ARG_ENV}"
    TIMEOUT 300)
  if(ARG_NEEDS_CERTS)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED certs)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
                 "VELTARO_TEST_CERT_DIR=${VELTARO_TEST_CERT_DIR}")
  endif()
endfunction()
