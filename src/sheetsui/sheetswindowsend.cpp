// The window's side of a send: what it locks while the send bar's lines go out, and what it
// shows when they are in.
#include "sheetsui/sheetswindow.h"

#include "sheets/sheetmodel.h"
#include "sheets/sheetstore.h"
#include "sheetsui/sendbar.h"
#include "sheetsui/sheetlist.h"

#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QTimer>

namespace veltaro::sheetsui {

void SheetsWindow::connectSendBar() {
    connect(m_sendBar, &SendBar::stateChanged, this, &SheetsWindow::updateSendControls);
    connect(m_sendBar, &SendBar::lineDecided, m_listRefresh, qOverload<>(&QTimer::start));
    connect(m_sendBar, &SendBar::finished, this, [this] {
        m_sheetList->reload(0);
        sheetChanged();
    });
    connect(m_sendBar, &SendBar::told, this, &SheetsWindow::tell);
    connect(m_sendBar, &SendBar::soundWanted, this, &SheetsWindow::ring);
    connect(m_sendBar, &SendBar::scanningWanted, this, &SheetsWindow::backToScanning);
    connect(m_sendBar, &SendBar::closeWanted, this, &QWidget::close);
}

void SheetsWindow::updateSendControls() {
    m_sendBar->updateControls();
    const bool sending = m_sendBar->isSending();
    const bool open = m_lines->sheet().id != 0;
    // The lines stay as they are while they go out; scans start lines of their own meanwhile.
    const bool writable = open && !sending && !m_lines->isReadOnly();
    m_barcodeEdit->setEnabled(open && !m_lines->isReadOnly());
    m_linesView->setEditTriggers(writable ? QAbstractItemView::DoubleClicked |
                                                QAbstractItemView::EditKeyPressed |
                                                QAbstractItemView::AnyKeyPressed
                                          : QAbstractItemView::NoEditTriggers);
    m_undoAction->setEnabled(writable && m_lines->undoStack()->canUndo());
    m_redoAction->setEnabled(writable && m_lines->undoStack()->canRedo());
    m_deleteLinesAction->setEnabled(writable);
    m_sheetList->updateControls();
}

} // namespace veltaro::sheetsui
