#include "cli/templatecommand.h"

#include "batch/columns.h"
#include "cli/batchcommand.h"

#include <QFileDevice>

namespace veltaro::cli {

int writeTemplate(const Options &options, QIODevice &out, bool outIsTerminal, QTextStream &err) {
    // A workbook's bytes on a terminal are noise that can drive the terminal itself.
    if (options.xlsx && outIsTerminal) {
        err << QStringLiteral("工作簿不能显示在终端里：请把它写进文件，例如 veltaro-batch "
                              "template %1 --xlsx > 模板.xlsx")
                   .arg(options.kind == batch::BatchKind::StockIn ? QStringLiteral("stock-in")
                                                                  : QStringLiteral("stock-take"))
            << Qt::endl;
        return kExitBadInvocation;
    }
    const Result<QByteArray> bytes = batch::templateFile(
        options.kind, options.xlsx ? batch::TableFormat::Xlsx : batch::TableFormat::Csv);
    if (!bytes) {
        err << bytes.error() << Qt::endl;
        return kExitBadInvocation;
    }
    // A file's buffer is written out now: a full disk is reported, not left as a cut template.
    auto *file = qobject_cast<QFileDevice *>(&out);
    if (out.write(*bytes) != bytes->size() || (file != nullptr && !file->flush())) {
        err << QStringLiteral("无法输出模板：%1").arg(out.errorString()) << Qt::endl;
        return kExitBadInvocation;
    }
    return 0;
}

} // namespace veltaro::cli
