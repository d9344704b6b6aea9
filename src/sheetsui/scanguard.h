#pragma once

#include "sheets/scaninput.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <functional>

class QAbstractItemView;
class QKeyEvent;
class QLineEdit;

namespace veltaro::sheetsui {

// Keeps a scanner's codes out of the fields and cells they would overwrite, since a worker scans
// without looking at where the cursor is. A burst typed into a watched field or table is a scan,
// handed on by scanTyped() for the barcode field; the field keeps what it held before the burst.
// A key on a table's line starts no edit there, but in the columns that take typing. In the
// barcode field, a Tab at a scanner's pace ends a scan as Enter does; a person's Tab moves on.
class ScanGuard : public QObject {
    Q_OBJECT
public:
    ScanGuard(QLineEdit *barcodeEdit, QObject *parent);

    void watchField(QLineEdit *field);
    // `typedInto`: whether a key on a line of that column starts its editor (which then watches
    // for a burst itself).
    void watchTable(QAbstractItemView *view, std::function<bool(int column)> typedInto);

Q_SIGNALS:
    // The scan's keys so far, the burst's start included.
    void scanTyped(const QString &keys);
    // A Tab that ended a scanner's code in the barcode field.
    void scanEnded();
    // A person's key on a table's line, which edits nothing there.
    void keyIgnored();

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    struct Watch {
        sheets::ScanDetector detector;
        QStringList textBefore; // a field's text before each key fed
        qint64 lastKeyAt = 0;
        std::function<bool(int)> typedInto; // tables only
    };

    bool barcodeKey(Watch &watch, const QKeyEvent &key);
    bool fieldKey(QLineEdit *field, Watch &watch, const QKeyEvent &key);
    bool tableKey(QAbstractItemView *view, Watch &watch, const QKeyEvent &key);
    // Feeds the key, starting afresh after a pause no scanner makes.
    static bool feed(Watch &watch, const QKeyEvent &key);

    QLineEdit *m_barcodeEdit;
    QHash<QObject *, Watch> m_watches;
};

} // namespace veltaro::sheetsui
