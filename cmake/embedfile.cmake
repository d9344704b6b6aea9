# cmake -DINPUT=<file or empty> -DOUTPUT=<file.cpp> -DNAMESPACE=<ns> -DNAME=<function> -P embedfile.cmake
# Writes a C++ source that defines `QByteArrayView NAMESPACE::NAME()` returning the bytes of INPUT
# (none when INPUT is empty).
set(bytes "")
set(size 0)
if(INPUT)
  file(READ "${INPUT}" hex HEX)
  string(LENGTH "${hex}" hexLength)
  math(EXPR size "${hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
endif()
set(content "// Generated from \"${INPUT}\" by embedfile.cmake; do not edit.
#include <QByteArrayView>

namespace ${NAMESPACE} {

QByteArrayView ${NAME}()
{
    static const char bytes[] = {
    ${bytes}'\\0'};
    return QByteArrayView(bytes, ${size});
}

} // namespace ${NAMESPACE}
")
# Rewriting only on change keeps dependents from rebuilding.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL content)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${content}")
