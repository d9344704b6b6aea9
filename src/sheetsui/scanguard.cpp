#include "sheetsui/scanguard.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>

namespace veltaro::sheetsui {

namespace {

// Keys further apart than this belong to different attempts: a person's stray key long ago
// does not make the digits of a later one a scan.
constexpr qint64 kFreshStartMs = 1000;

// A character key as a scanner or a person types it into text, not a shortcut.
bool isTextKey(const QKeyEvent &key) {
    return !key.isAutoRepeat() && key.text().size() == 1 && key.text().at(0).isPrint() &&
           !(key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

} // namespace

ScanGuard::ScanGuard(QLineEdit *barcodeEdit, QObject *parent)
    : QObject(parent)
    , m_barcodeEdit(barcodeEdit) {
    m_watches.insert(barcodeEdit, {});
    barcodeEdit->installEventFilter(this);
}

void ScanGuard::watchField(QLineEdit *field) {
    m_watches.insert(field, {});
    field->installEventFilter(this);
}

void ScanGuard::watchTable(QAbstractItemView *view, std::function<bool(int)> typedInto) {
    Watch watch;
    watch.typedInto = std::move(typedInto);
    m_watches.insert(view, watch);
    view->installEventFilter(this);
}

bool ScanGuard::feed(Watch &watch, const QKeyEvent &key) {
    const auto at = qint64(key.timestamp());
    if (at - watch.lastKeyAt > kFreshStartMs || at < watch.lastKeyAt) {
        watch.detector.reset();
        watch.textBefore.clear();
    }
    watch.lastKeyAt = at;
    return watch.detector.feed(key.text().at(0), at);
}

bool ScanGuard::eventFilter(QObject *object, QEvent *event) {
    const auto found = m_watches.find(object);
    if (found == m_watches.end())
        return QObject::eventFilter(object, event);
    if (event->type() == QEvent::FocusIn) {
        found->detector.reset();
        found->textBefore.clear();
    }
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(object, event);
    const auto &key = *static_cast<QKeyEvent *>(event);
    if (object == m_barcodeEdit)
        return barcodeKey(*found, key);
    if (auto *field = qobject_cast<QLineEdit *>(object))
        return fieldKey(field, *found, key);
    return tableKey(static_cast<QAbstractItemView *>(object), *found, key);
}

bool ScanGuard::barcodeKey(Watch &watch, const QKeyEvent &key) {
    if (isTextKey(key)) {
        // A code begins in an empty field, or over one left selected for the next scan.
        if (m_barcodeEdit->text().isEmpty() ||
            m_barcodeEdit->selectedText() == m_barcodeEdit->text())
            watch.detector.reset();
        feed(watch, key);
        return false;
    }
    if (key.key() != Qt::Key_Tab || key.modifiers() != Qt::NoModifier)
        return false;
    const qint64 gap = qint64(key.timestamp()) - watch.lastKeyAt;
    if (m_barcodeEdit->text().isEmpty() || !watch.detector.isScan() || gap < 0 ||
        gap >= sheets::ScanDetector::kBurstGapMs)
        return false;
    watch.detector.reset();
    Q_EMIT scanEnded();
    return true;
}

bool ScanGuard::fieldKey(QLineEdit *field, Watch &watch, const QKeyEvent &key) {
    if (!isTextKey(key))
        return false;
    const QString before = field->text();
    const bool scan = feed(watch, key);
    watch.textBefore.append(before);
    if (!scan)
        return false;
    // The field goes back to what it held before the burst's first key.
    const QString scanned = watch.detector.scanned();
    field->setText(watch.textBefore.value(watch.textBefore.size() - scanned.size(), before));
    watch.detector.reset();
    watch.textBefore.clear();
    Q_EMIT scanTyped(scanned);
    return true;
}

bool ScanGuard::tableKey(QAbstractItemView *view, Watch &watch, const QKeyEvent &key) {
    if (!isTextKey(key))
        return false;
    // The key goes on only where it opens the cell's editor, which then watches for a burst;
    // under a send the view opens none, and the key would be lost there.
    const QModelIndex current = view->currentIndex();
    if (!watch.detector.isScan() && current.isValid() && watch.typedInto &&
        watch.typedInto(current.column()) && (current.flags() & Qt::ItemIsEditable) &&
        view->editTriggers().testFlag(QAbstractItemView::AnyKeyPressed))
        return false;
    if (feed(watch, key)) {
        const QString scanned = watch.detector.scanned();
        watch.detector.reset();
        Q_EMIT scanTyped(scanned);
    } else {
        Q_EMIT keyIgnored();
    }
    return true;
}

} // namespace veltaro::sheetsui
