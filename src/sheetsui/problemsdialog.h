#pragma once

#include "batch/problem.h"

#include <QDialog>
#include <QList>

namespace veltaro::sheetsui {

// Every problem at once, a row each: its line (第 N 行), what is wrong, the value as written and
// what to do, so that the operator fixes them all in one go rather than one per attempt.
class ProblemsDialog : public QDialog {
    Q_OBJECT
public:
    // What the lines were on their way to, which decides what became of them and the cure.
    enum class Purpose { Import, Send };

    ProblemsDialog(const QString &title, const QString &summary,
                   const QList<batch::Problem> &problems, Purpose purpose,
                   QWidget *parent = nullptr);

    enum Column { Line, What, Written, Cure, ColumnCount };
};

} // namespace veltaro::sheetsui
