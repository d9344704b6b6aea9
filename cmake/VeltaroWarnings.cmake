# Warnings and sanitizers for every target of the project, through one interface library.
add_library(veltaro_options INTERFACE)
target_compile_options(veltaro_options INTERFACE -Wall -Wextra -Wpedantic
  -Wshadow -Wold-style-cast -Woverloaded-virtual -Wnon-virtual-dtor -Wcast-align -Wundef)
if(VELTARO_WERROR)
  target_compile_options(veltaro_options INTERFACE -Werror)
endif()
if(VELTARO_SANITIZE)
  list(JOIN VELTARO_SANITIZE "," _veltaro_sanitizers)
  target_compile_options(veltaro_options INTERFACE
    -fsanitize=${_veltaro_sanitizers} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(veltaro_options INTERFACE -fsanitize=${_veltaro_sanitizers})
endif()
# The checkout's path reaches no object (debug information, __FILE__ in QTest's messages): a
# clone in another folder builds the same objects, and ccache hands them over.
target_compile_options(veltaro_options INTERFACE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")
target_compile_definitions(veltaro_options INTERFACE
  QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER)
# Fuzzing: every project target gets the coverage instrumentation libFuzzer steers by and the
# sanitizers that turn silent faults into findings; the fuzz targets add libFuzzer's main.
if(VELTARO_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VELTARO_FUZZ needs clang (configure with CXX=clang++)")
  endif()
  target_compile_options(veltaro_options INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/fuzz/sanitizer-ignorelist.txt)
  target_link_options(veltaro_options INTERFACE -fsanitize=address,undefined)
endif()
