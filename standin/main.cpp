/*
 * Entry point: creates the Qt application and returns runCommand's exit code.
 */
#include "standin/admincommands.h"

#include <QCoreApplication>

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("veltaro-standin"));
    return veltaro::standin::runCommand(QCoreApplication::arguments());
}
