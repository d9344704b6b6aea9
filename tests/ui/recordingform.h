#pragma once

#include "ui/form1.h"

#include <QStringList>

// The real window with its workflows replaced by a record of the handlers that ran, in order.
class RecordingForm : public TForm1 {
public:
    QStringList calls;

    void loginbtnClick() override { calls << QStringLiteral("loginbtnClick"); }
    void barcodeinputEditExit() override { calls << QStringLiteral("barcodeinputEditExit"); }
    void saveBtnClick() override { calls << QStringLiteral("saveBtnClick"); }
    void pandianBtnClick() override { calls << QStringLiteral("pandianBtnClick"); }
};
