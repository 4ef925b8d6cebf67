// The export window "Exportar Log": the operator picks a range of rows (or
// the whole log), generates ADIF, Cabrillo 3.0 or CSV text into the result
// memo, may edit it, and saves it as a file.
#pragma once

#include "importexport/export_common.h"
#include "importexport/import_export_host.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TForm9 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm9(QWidget *parent = nullptr);
    ~TForm9() override;

    QLabel *Label1, *Label2, *Label3, *Label4, *Label5, *Label6, *Label7, *Label8, *Label9, *Label10;
    QPlainTextEdit *Memo1;     // soap box
    QPlainTextEdit *Memo2;     // the resulting file's text
    QComboBox *ComboBox1;      // "MODO:"
    QComboBox *ComboBox2;      // "POWER:"
    QComboBox *ComboBox3;      // "ESTACION:"
    QComboBox *ComboBox4;      // "TRANSMISOR:"
    QLineEdit *Edit1;          // range
    QLineEdit *Edit2;          // "CLUB:"
    QLineEdit *Edit3;          // "CONCURSO:"
    QCheckBox *CheckBox1;      // "Todo en CSV"
    QPushButton *SpeedButton1; // "Generar Cabrillo"
    QPushButton *SpeedButton2; // "&Guardar Fichero"
    QPushButton *SpeedButton3; // "Generar ADIF"
    QPushButton *SpeedButton4; // "&Cerrar"
    QPushButton *SpeedButton5; // "Generar CSV"

    // Which generator filled the memo last: "ADI", "LOG", "CSV" or empty.
    QString TipoExportacion;

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    void SpeedButton5Click();

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    // The log book at this moment and the range of the range field (which
    // is cleaned of blanks).
    orv::ie::TExportRange Prepare(TExportSnapshot *s);
    void ShowLines(const QStringList &lines, const QString &kind);
};

// The window, created once by the main window (null before).
extern TForm9 *Form9;
