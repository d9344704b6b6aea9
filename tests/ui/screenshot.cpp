// Renders the main window, as it first shows, to a PNG file without a display; with a page index,
// that page in front.
#include "ui/application.h"
#include "ui/form1.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char *argv[]) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: veltaro-screenshot FILE.png [PAGE]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    veltaro::setUpApplication();
    TForm1 form;
    form.show();
    if (argc == 3)
        form.PageControl1->setCurrentIndex(QByteArray(argv[2]).toInt());
    QCoreApplication::processEvents();
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (!form.grab().save(file, "PNG")) {
        std::fprintf(stderr, "veltaro-screenshot: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
