#include "sheetsui/scannerkeys.h"

#include <QDialog>
#include <QKeyEvent>
#include <utility>

namespace veltaro::sheetsui {

ScannerKeys::ScannerKeys(QDialog *dialog)
    : QObject(dialog) {
    dialog->installEventFilter(this);
}

void ScannerKeys::watch(QWidget *control) {
    control->installEventFilter(this);
}

bool ScannerKeys::eventFilter(QObject *object, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(object, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const qint64 at = qint64(key->timestamp());
    const std::optional<qint64> before = std::exchange(m_lastKeyAt, at);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter) {
        // The end of a scan, or a key right behind another: no person's answer.
        const bool scanned =
            m_detector.isScan() || (before && at - *before <= sheets::ScanDetector::kBurstGapMs);
        m_detector.reset();
        return scanned;
    }
    if (key->isAutoRepeat() || key->text().size() != 1 || !key->text().at(0).isPrint())
        return QObject::eventFilter(object, event);
    // A scan's characters press no button (a space would).
    return m_detector.feed(key->text().at(0), at) || key->text() != u" ";
}

} // namespace veltaro::sheetsui
