#pragma once

#include "batch/problem.h"

#include <QDialog>
#include <QList>

namespace veltaro::sheetsui {

// Every problem at once, one a line with its line number and cure, so that the operator fixes
// them all in one go rather than one per attempt.
class ProblemsDialog : public QDialog {
    Q_OBJECT
public:
    ProblemsDialog(const QString &title, const QString &summary,
                   const QList<batch::Problem> &problems, QWidget *parent = nullptr);
};

} // namespace veltaro::sheetsui
