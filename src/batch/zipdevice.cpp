/*
 * Lets minizip read and write a zip through a QIODevice. The device pointer is handed over where
 * minizip expects a path, openDevice returns that same pointer as the stream, and every other
 * callback casts the stream back to the device. Failed reads and writes are reported as zero
 * bytes, and close and error do nothing, so the device stays open for its owner.
 */
#include "batch/zipdevice.h"

#include <QIODevice>
#include <minizip/ioapi.h>

#include <limits>

namespace veltaro::batch {

namespace {

QIODevice *deviceOf(voidpf stream) {
    return static_cast<QIODevice *>(stream);
}

voidpf ZCALLBACK openDevice(voidpf /*opaque*/, const void *path, int mode) {
    auto *device = static_cast<QIODevice *>(const_cast<void *>(path));
    // Only a mode whose read/write bits are exactly READ asks for ReadOnly; any other mode asks
    // for ReadWrite.
    const QIODevice::OpenMode wanted =
        (mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ
            ? QIODevice::ReadOnly
            : QIODevice::ReadWrite;
    // A device that is already open is not reopened. It is used only if its open mode covers the
    // wanted one, so a ReadOnly device asked for ReadWrite yields nullptr.
    if (device->isOpen())
        return (device->openMode() & wanted) == wanted ? device : nullptr;
    // A create mode truncates the device; otherwise NotOpen adds no flag to the wanted mode.
    if (!device->open(wanted | ((mode & ZLIB_FILEFUNC_MODE_CREATE) != 0 ? QIODevice::Truncate
                                                                        : QIODevice::NotOpen)))
        return nullptr;
    return device;
}

uLong ZCALLBACK readDevice(voidpf /*opaque*/, voidpf stream, void *buffer, uLong size) {
    const qint64 read = deviceOf(stream)->read(static_cast<char *>(buffer), qint64(size));
    // QIODevice::read gives -1 on error, which the unsigned return cannot hold, so errors and end
    // of data both come back as 0.
    return read > 0 ? uLong(read) : 0;
}

uLong ZCALLBACK writeDevice(voidpf /*opaque*/, voidpf stream, const void *buffer, uLong size) {
    const qint64 written = deviceOf(stream)->write(static_cast<const char *>(buffer), qint64(size));
    return written > 0 ? uLong(written) : 0;
}

ZPOS64_T ZCALLBACK tellDevice(voidpf /*opaque*/, voidpf stream) {
    return ZPOS64_T(deviceOf(stream)->pos());
}

long ZCALLBACK seekDevice(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
    QIODevice *device = deviceOf(stream);
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = device->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = device->size();
    else if (origin != ZLIB_FILEFUNC_SEEK_SET)
        return -1;
    // base plus offset must still fit in qint64, so an offset above the maximum minus base is
    // refused before seek.
    if (offset > ZPOS64_T(std::numeric_limits<qint64>::max() - base))
        return -1;
    return device->seek(base + qint64(offset)) ? 0 : -1;
}

// The device is never closed here: whoever passed it in still owns it.
int ZCALLBACK closeDevice(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}

int ZCALLBACK deviceError(voidpf /*opaque*/, voidpf /*stream*/) {
    return 0;
}

} // namespace

void fillDeviceFunctions(zlib_filefunc64_def_s *functions) {
    *functions = {openDevice, readDevice,  writeDevice, tellDevice,
                  seekDevice, closeDevice, deviceError, nullptr};
}

} // namespace veltaro::batch
