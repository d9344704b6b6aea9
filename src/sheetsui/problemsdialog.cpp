#include "sheetsui/problemsdialog.h"

#include "batch/words.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace veltaro::sheetsui {

ProblemsDialog::ProblemsDialog(const QString &title, const QString &summary,
                               const QList<batch::Problem> &problems, QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("problemsDialog"));
    setWindowTitle(title);
    auto *label = new QLabel(summary, this);
    label->setWordWrap(true);
    auto *list = new QListWidget(this);
    list->setObjectName(QStringLiteral("problemList"));
    list->setAccessibleName(title);
    // Long reasons wrap rather than end in "…": the cure is at their end.
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideNone);
    for (const batch::Problem &problem : problems)
        list->addItem(batch::problemText(problem));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(list);
    layout->addWidget(buttons);
    resize(fontMetrics().averageCharWidth() * 80, fontMetrics().height() * 20);
}

} // namespace veltaro::sheetsui
