#include "logcore/main_window.h"

TForm1 *Form1 = nullptr;

TForm1::TForm1(QWidget *parent) : QMainWindow(parent)
{
    Form1 = this;
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Orv Desktop 64"));
    resize(1024, 700);
}

TForm1::~TForm1()
{
    if (Form1 == this)
        Form1 = nullptr;
}
