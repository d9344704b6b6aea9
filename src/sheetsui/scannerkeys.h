#pragma once

#include "sheets/scaninput.h"

#include <QObject>
#include <optional>

class QDialog;
class QWidget;

namespace veltaro::sheetsui {

// Keys at a scanner's pace answer nothing in a question: a scan meant for the sheet, its Enter
// included, must neither press the default button nor any other. A person's keys and clicks
// answer as usual.
class ScannerKeys : public QObject {
    Q_OBJECT
public:
    // Watches the dialog itself; its parent.
    explicit ScannerKeys(QDialog *dialog);

    // A control of the dialog that can take the focus: keys reach it before the dialog.
    void watch(QWidget *control);

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    sheets::ScanDetector m_detector;
    std::optional<qint64> m_lastKeyAt;
};

} // namespace veltaro::sheetsui
