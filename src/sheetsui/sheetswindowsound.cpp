// The sounds a worker hears, on or off from the menu.
#include "sheetsui/sheetsapplication.h"
#include "sheetsui/sheetswindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

namespace veltaro::sheetsui {

namespace {

// The choice is stored in windowSettings() under this key; when nothing is stored, sounds are on.
const QString kSoundsKey = QStringLiteral("sheets/sounds");

} // namespace

void SheetsWindow::buildSoundAction() {
    QMenu *options = menuBar()->addMenu(QStringLiteral("选项(&O)"));
    m_soundAction = options->addAction(QStringLiteral("提示音(&A)"));
    m_soundAction->setObjectName(QStringLiteral("soundAction"));
    m_soundAction->setCheckable(true);
    // The check starts from the saved choice, and each toggle writes the new choice back at once.
    m_soundAction->setChecked(windowSettings().value(kSoundsKey, true).toBool());
    connect(m_soundAction, &QAction::toggled, this,
            [](bool on) { windowSettings().setValue(kSoundsKey, on); });
}

// The window plays nothing itself: it passes the sound on through soundWanted, and only while the
// menu item is checked.
void SheetsWindow::ring(Sound sound) {
    if (m_soundAction->isChecked())
        Q_EMIT soundWanted(sound);
}

} // namespace veltaro::sheetsui
