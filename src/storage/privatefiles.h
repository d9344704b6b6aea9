#pragma once

#include "core/result.h"

#include <QString>

namespace veltaro::storage {

// What the shop keeps on the computer is the shop's business: the folder of `path` is made and
// kept the owner's alone (0700), and so are the file, made empty where missing, and the files
// SQLite and QLockFile keep beside it (-wal, -shm, .lock) where they exist, also those made
// before this rule. SQLite gives the files it makes the database's own mode. The error is a text
// for the operator, naming the folder or file.
Result<> keepPrivate(const QString &path);

} // namespace veltaro::storage
