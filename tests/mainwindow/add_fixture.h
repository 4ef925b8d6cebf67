// A main window ready to add contacts: a log book open in the test's home
// and the entry panel filled in with one typical contact.
#pragma once

#include "logcore/log_grid.h"
#include "mainwindow/main_window.h"
#include "orv_test.h"

#include <QComboBox>
#include <QLineEdit>

inline void PrepararVentanaAlta(TForm1 &w, const orvtest::TempHome &home)
{
    PrepararRejillaLog(w.StringGrid1);
    w.ArchivoLogActual = home.file(QStringLiteral("logs/PRUEBA.lbk"));
    w.ComboBox1->setCurrentText(QStringLiteral("40M"));
    w.ComboBox2->setCurrentText(QStringLiteral("SSB"));
    w.ComboBox3->addItem(QStringLiteral("EA1ABC"));
    w.Edit2->setText(QStringLiteral("59"));
    w.Edit3->setText(QStringLiteral("57"));
    w.Edit4->setText(QStringLiteral("7,042"));
    w.MaskEdit2->setText(QStringLiteral("2024/03/05"));
    w.MaskEdit1->setText(QStringLiteral("14:07"));
}
