#pragma once

#include "batch/service.h"
#include "batch/types.h"
#include "cli/options.h"
#include "fakeservice.h"

#include <functional>

namespace veltaro::property {

// veltaro-batch's send command in this process, as a shell runs it: its password prompt
// answered, what it prints dropped, each row's result told as it arrives. The service cuts a
// booking drawn to get no answer at once, since nobody can end the command's wait meanwhile.
// Returns the exit code.
int runVeltaroBatch(FakeService &service, const batch::Service &config, cli::Options options,
                    const std::function<void(const batch::RowResult &)> &rowReported);

} // namespace veltaro::property
