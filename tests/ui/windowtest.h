#pragma once

#include "recordingform.h"
#include "testing/uitest.h"
#include "ui/application.h"

#include <QObject>
#include <QTest>
#include <memory>

namespace uitest {

// The set-up that every window test shares: the application as the program sets it up, with the
// price rules' regional settings, and a new window, shown and active, for each test function.
// QTest finds these slots by name, so a test class derived from this one declares none of them.
class WindowTest : public QObject {
    Q_OBJECT

protected:
    // Runs once the window of a test function is shown, for what a test class adds to it.
    virtual void windowShown() {}

    std::unique_ptr<RecordingForm> m_form;

private Q_SLOTS:
    void initTestCase() {
        veltaro::setUpApplication();
        useChineseSettings();
    }

    void init() {
        m_form = std::make_unique<RecordingForm>();
        QVERIFY(showActive(*m_form));
        windowShown();
    }

    void cleanup() { m_form.reset(); }
};

} // namespace uitest
