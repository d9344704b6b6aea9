#pragma once

#include "core/result.h"

#include <QList>
#include <QSqlDatabase>

namespace veltaro::storage {

// Brings a database from `version` (its PRAGMA user_version, or what stands for it) to the last of
// `versions`: each version's statements and its number in one transaction, so that a program
// killed midway leaves the database at a version it knows. The error is SQLite's.
Result<> upgradeSchema(QSqlDatabase db, int version, const QList<QList<const char *>> &versions);

} // namespace veltaro::storage
