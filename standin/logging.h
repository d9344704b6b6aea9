/*
 * Declares the logging category that standin code logs through.
 */
#pragma once

#include <QLoggingCategory>

namespace veltaro::standin {

Q_DECLARE_LOGGING_CATEGORY(lcStandin)

} // namespace veltaro::standin
