#include "testing/statustexts.h"
#include "ui/application.h"
#include "ui/form1.h"

#include <QApplication>

// The window as the program shows it, with a login that fails at once: an outcome for the status
// line without a service to ask.
class OfflineForm : public TForm1 {
public:
    void loginbtnClick() override { setStatusText(veltaro::test::kLoginFailed); }
};

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    veltaro::setUpApplication();
    OfflineForm form;
    form.show();
    return app.exec();
}
