#pragma once

#include <QString>

namespace veltaro::test {

// A path of this build or checkout, handed over in the environment by CTest (or ./dev bench)
// rather than compiled in, so that a clone in another folder builds the very same objects and
// reuses the compiler cache.
inline QString buildPath(const char *variable) {
    if (!qEnvironmentVariableIsSet(variable))
        qFatal("%s is not set: run this through ctest, or ./dev bench, which set it", variable);
    return qEnvironmentVariable(variable);
}

} // namespace veltaro::test
