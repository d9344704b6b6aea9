#pragma once

#include "batch/problem.h"
#include "batch/rowcheck.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace veltaro::batch {

// Where a batch's rows come from (a file, a sheet), handed over one at a time so that a check
// of any size needs memory for one row only.
class RowSource {
public:
    enum class Status { Row, End, Error };

    RowSource() = default;
    virtual ~RowSource() = default;
    Q_DISABLE_COPY_MOVE(RowSource)

    virtual Status next(CheckedRow *row) = 0;
    // What stopped the source, after Status::Error.
    virtual const Problem &problem() const = 0;

    // Which source the journal knows the rows by: a file's path, a sheet's id.
    virtual QString name() const = 0;
    // SHA-256 of the whole content, which tells an edited file from the one sent before.
    virtual QByteArray contentHash() const = 0;
    // Whether rows are sheet lines, known by their ids (CheckedRow::lineId).
    virtual bool isSheet() const { return false; }
    // What the operator calls the source where its name is no path: a sheet's title.
    virtual QString title() const { return {}; }
};

// Where the journal keeps a sheet's rows; never a file's path.
inline QString sheetSource(const QString &sheetUid) {
    return QStringLiteral("sheet:") + sheetUid;
}
inline std::optional<QString> sheetUidOf(const QString &source) {
    if (!source.startsWith(u"sheet:"))
        return std::nullopt;
    return source.sliced(6);
}

} // namespace veltaro::batch
