#include "form1.h"

void TForm1::loginbtnClick() {}

void TForm1::barcodeinputEditExit() {}

void TForm1::saveBtnClick() {}

void TForm1::pandianBtnClick() {}
