/*
 * Defines the standin logging category, named "veltaro.standin".
 */
#include "standin/logging.h"

namespace veltaro::standin {

Q_LOGGING_CATEGORY(lcStandin, "veltaro.standin")

} // namespace veltaro::standin
