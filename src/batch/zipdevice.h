#pragma once

struct zlib_filefunc64_def_s;

namespace veltaro::batch {

// minizip's file functions over a QIODevice, which is passed where minizip takes a path
// (unzOpen2_64, zipOpen2_64): a zip is read from a file or a buffer alike. The device is opened
// if it is not yet, and never closed: it stays its owner's.
void fillDeviceFunctions(zlib_filefunc64_def_s *functions);

} // namespace veltaro::batch
