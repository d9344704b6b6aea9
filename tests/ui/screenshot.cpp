// Renders the main window, as it first shows, to a PNG file without a display; with a page index,
// that page in front, and with "success" as well, the status line as that page's submission
// leaves it when the service accepts it.
#include "testing/statustexts.h"
#include "ui/application.h"
#include "ui/form1.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    const bool success = argc == 4 && QByteArray(argv[3]) == "success";
    if (argc < 2 || argc > 4 || (argc == 4 && !success)) {
        std::fprintf(stderr, "usage: veltaro-screenshot FILE.png [PAGE [success]]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    veltaro::setUpApplication();
    TForm1 form;
    form.show();
    if (argc >= 3)
        form.PageControl1->setCurrentIndex(QByteArray(argv[2]).toInt());
    if (success) {
        form.loginpanel->hide();
        form.setStatusText(form.activePageIndex() == 0 ? veltaro::test::kStockInDone
                                                       : veltaro::test::kStockTakeDone);
    }
    QCoreApplication::processEvents();
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (!form.grab().save(file, "PNG")) {
        std::fprintf(stderr, "veltaro-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
