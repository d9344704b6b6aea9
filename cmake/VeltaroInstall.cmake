# What goes into the package is installed through these functions; cmake/VeltaroPackage.cmake
# turns it into the .deb.
include(GNUInstallDirs)

# veltaro_gzip(INPUT file OUTPUT file.gz): compressed at build time, reproducibly (no name, no
# time stamp), as Debian wants documentation and man pages.
function(veltaro_gzip)
  cmake_parse_arguments(ARG "" "INPUT;OUTPUT" "" ${ARGN})
  string(REGEX REPLACE "\\.gz$" "" plain "${ARG_OUTPUT}")
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E copy ${ARG_INPUT} ${plain}
    COMMAND gzip -9nf ${plain}
    DEPENDS ${ARG_INPUT}
    VERBATIM)
endfunction()

# veltaro_install_program(TARGET [DEPENDS debian-package...])
# Puts a program and its man page (packaging/man/TARGET.1) into the package. DEPENDS names what it
# loads at run time that the linker cannot tell (Qt plug-ins such as libqt6sql6-sqlite).
function(veltaro_install_program target)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped program still carries the compiler's notes, which Debian strips too.
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>\"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()")
  set_property(GLOBAL APPEND PROPERTY VELTARO_PACKAGED_PROGRAMS ${target})
  set_property(GLOBAL APPEND PROPERTY VELTARO_PACKAGE_DEPENDS ${ARG_DEPENDS})
  if(NOT UNIX OR APPLE)
    return()
  endif()
  set(page ${CMAKE_BINARY_DIR}/packaging/${target}.1.gz)
  veltaro_gzip(INPUT ${PROJECT_SOURCE_DIR}/packaging/man/${target}.1 OUTPUT ${page})
  add_custom_target(${target}-manpage ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
