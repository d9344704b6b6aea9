/*
 * Creates the Qt application, applies the program's setup, shows the main form and runs the event
 * loop.
 */
#include "ui/application.h"
#include "ui/form1.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    veltaro::setUpApplication();
    TForm1 Form1;
    Form1.show();
    return app.exec();
}
