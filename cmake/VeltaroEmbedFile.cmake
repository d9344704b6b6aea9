# veltaro_embed_file(OUTPUT <file.cpp> INPUT <file or empty> NAMESPACE <ns> NAME <function>)
# Generates, at build time, a source defining `QByteArrayView ns::function()` with INPUT's bytes.
function(veltaro_embed_file)
  cmake_parse_arguments(ARG "" "OUTPUT;INPUT;NAMESPACE;NAME" "" ${ARGN})
  add_custom_command(
    OUTPUT ${ARG_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${ARG_INPUT} -DOUTPUT=${ARG_OUTPUT}
            -DNAMESPACE=${ARG_NAMESPACE} -DNAME=${ARG_NAME}
            -P ${VELTARO_EMBED_SCRIPT}
    DEPENDS ${VELTARO_EMBED_SCRIPT} ${ARG_INPUT}
    COMMENT "Embedding ${ARG_INPUT}"
    VERBATIM)
endfunction()
set(VELTARO_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embedfile.cmake)
