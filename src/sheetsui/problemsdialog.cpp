/*
 * Shows batch problems in a read-only four-column table under a summary label, one row per
 * problem, with only a Close button. Each row's cells come from its problem: the line number, the
 * message tagged by severity, the value as written, and a cure chosen by severity and by whether
 * the lines were being imported or sent. Rows wrap and size to their text only while the count
 * stays within kWrappedRowsAtMost.
 */
#include "sheetsui/problemsdialog.h"

#include "batch/words.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace veltaro::sheetsui {

namespace {

// Beyond this many, rows keep one line's height (the whole text on hover): measuring every row's
// wrapped height would keep a file full of bad rows from opening the list at all.
constexpr int kWrappedRowsAtMost = 500;

// What became of the line, and what the operator does about it.
QString cureOf(const batch::Problem &problem, ProblemsDialog::Purpose purpose) {
    // Warnings and errors get different advice. For a send, a warning asks only for a check. For
    // an import, a warned line went in and an errored one did not, and importing the file again
    // would duplicate the lines that went in.
    const bool warning = problem.severity == batch::Problem::Severity::Warning;
    if (purpose == ProblemsDialog::Purpose::Send)
        return warning ? QStringLiteral("请核对这一行")
                       : QStringLiteral("改好单据里的这一行，再按“提交”");
    return warning ? QStringLiteral("已导入：请核对这一行，需要时在单据里改")
                   : QStringLiteral("没有导入：照文件里的这一行在单据里补上（把整个文件再导入一次，"
                                    "已导入的行会重复）");
}

} // namespace

ProblemsDialog::ProblemsDialog(const QString &title, const QString &summary,
                               const QList<batch::Problem> &problems, Purpose purpose,
                               QWidget *parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("problemsDialog"));
    setWindowTitle(title);
    auto *label = new QLabel(summary, this);
    label->setWordWrap(true);
    // ColumnCount is the last member of the Column enum, so the table has exactly one column per
    // named column.
    auto *table = new QTableWidget(int(problems.size()), ColumnCount, this);
    table->setObjectName(QStringLiteral("problemList"));
    table->setAccessibleName(title);
    table->setHorizontalHeaderLabels({QStringLiteral("行"), QStringLiteral("问题"),
                                      QStringLiteral("原文"), QStringLiteral("怎么办")});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int row = 0; row < problems.size(); ++row) {
        const batch::Problem &problem = problems.at(row);
        const QString warning = problem.severity == batch::Problem::Severity::Warning
                                    ? QStringLiteral("[警告] ")
                                    : QString();
        const QStringList cells{
            problem.line > 0 ? QStringLiteral("第 %1 行").arg(problem.line) : QString(),
            warning + batch::problemMessage(problem), problem.value, cureOf(problem, purpose)};
        // Every cell also carries its full text as a tooltip, for rows past the limit that stay
        // one line high.
        for (int column = 0; column < ColumnCount; ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            item->setToolTip(cells.at(column));
            table->setItem(row, column, item);
        }
    }
    QHeaderView *header = table->horizontalHeader();
    // The line and written-value columns fit their text, and the problem and cure columns share
    // the remaining width.
    header->setSectionResizeMode(Line, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(Written, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(What, QHeaderView::Stretch);
    header->setSectionResizeMode(Cure, QHeaderView::Stretch);
    // Long reasons wrap rather than end in "…".
    table->setWordWrap(true);
    table->setTextElideMode(Qt::ElideNone);
    // With 500 problems, rows still size to their wrapped text; with 501, every row keeps the
    // default height.
    if (problems.size() <= kWrappedRowsAtMost)
        table->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A Close button has the reject role, so closing is reported as a rejection.
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(table);
    layout->addWidget(buttons);
    // The starting size is set in font units: about 120 average characters wide and 24 lines high.
    resize(fontMetrics().averageCharWidth() * 120, fontMetrics().height() * 24);
}

} // namespace veltaro::sheetsui
