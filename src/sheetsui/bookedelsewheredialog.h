#pragma once

#include "batch/batchidentity.h"

#include <QDialog>
#include <optional>

namespace veltaro::sheetsui {

// Asks what stock-in lines acknowledged under another source are: the same goods (only the
// other lines go), new goods (every line goes) or not to send. 不发送 is the default, and keys
// at a scanner's pace answer nothing: a scan meant for the sheet must not send it.
class BookedElsewhereDialog : public QDialog {
    Q_OBJECT
public:
    BookedElsewhereDialog(const QString &question, int otherLines, QWidget *parent = nullptr);

    // Continue, NewBatch, or none for 不发送.
    std::optional<batch::BatchChoice> choice() const { return m_choice; }

private:
    std::optional<batch::BatchChoice> m_choice;
};

} // namespace veltaro::sheetsui
