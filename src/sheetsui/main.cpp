/*
 * Starts the stock-take sheets program. It sets up the application, opens the sheet store in its
 * default folder, builds the service settings, shows the sheets window and routes the window's
 * sound requests to a SoundPlayer.
 */
#include "batch/journal.h"
#include "core/endpoints.h"
#include "net/builtinca.h"
#include "sheets/sheetstore.h"
#include "sheetsui/sheetsapplication.h"
#include "sheetsui/sheetswindow.h"
#include "sheetsui/sounds.h"

#include <QApplication>
#include <QMessageBox>

using namespace veltaro;

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    sheetsui::setUpSheetsApplication();
    sheets::SheetStore store;
    // If the store cannot be opened, its error is shown and the program exits with code 1 before
    // any window appears.
    if (!store.open(sheets::SheetStore::defaultFolder())) {
        QMessageBox::critical(nullptr, sheetsui::sheetsApplicationTitle(), store.errorString());
        return 1;
    }
    // Takes the service base URL, the built-in CA certificates, a ten-second time value and the
    // journal's default path.
    const batch::Service service{ServiceBaseUrl(), builtInCaCertificates(),
                                 std::chrono::seconds(10), batch::Journal::defaultPath()};
    sheetsui::SheetsWindow window(&store, service);
    sheetsui::SoundPlayer sounds;
    QObject::connect(&window, &sheetsui::SheetsWindow::soundWanted, &sounds,
                     &sheetsui::SoundPlayer::play);
    window.show();
    return app.exec();
}
