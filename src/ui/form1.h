#pragma once

#include "ui_form1.h"

#include <QWidget>

// The program's one window: the stock-in and stock-take pages, the floating login panel and the
// status line where the workflows report their outcome. Its controls are public members named as
// in the layout (form1.ui).
class TForm1 : public QWidget, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    QString statusText() const;
    void setStatusText(const QString &text);
    // 0 while "远程入库" is in front, 1 for "远程盘点".
    int activePageIndex() const;
    // Gives the keyboard focus to a control that can take it; a request for one that is hidden
    // (its page at the back, its panel closed) or disabled is ignored.
    void focusControl(QWidget *control);

public Q_SLOTS:
    // The workflows (form1workflows.cpp). barcodeinputEditExit runs from the event loop as soon as
    // the focus has left barcodeinputEdit, and always before a button's click handler that the
    // same mouse press or key led to.
    virtual void loginbtnClick();
    virtual void barcodeinputEditExit();
    virtual void saveBtnClick();
    virtual void pandianBtnClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void barcodeinputEditKeyPress(veltaro::InputField *sender, QChar &key);
    void amountEditKeyPress(veltaro::InputField *sender, QChar &key);
    void Image1Click();

    void applyLook();
    void describeControls();
    void connectHandlers();
    void centreOnScreen();
    void scheduleBarcodeExit();
    void runPendingBarcodeExit();

    bool m_created = false;
    bool m_barcodeExitPending = false;
};
