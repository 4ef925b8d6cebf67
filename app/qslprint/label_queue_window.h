// TForm28 "Cola de Impresión de Etiquetas": the contacts waiting for a QSL
// label. The main window feeds it (one contact or the whole log book) and
// empties it; the operator marks the rows to print, chooses the label
// model, the start position, the own callsign, the message and the logo,
// saves and reopens queues as ".cie" files, and "Preprocesar Cola" groups
// the marked contacts by callsign into labels and opens the label sheet
// document TForm29.
//
// Controls keep their names as object names (StringGrid1, ComboBox1,
// SpinEdit1, Edit1, Edit2, ...).
#pragma once

#include "logcore/log_grid.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;
class TForm29;
class TStringGridView;

class TForm28 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm28(QWidget *parent = nullptr);
    ~TForm28() override;

    // The queue (10 columns), the label groups handed to the sheet
    // document, the callsign counts and the copy of the queue file last
    // opened.
    TStringGrid StringGrid1{10, 1};
    TStringGrid StringGrid2{2, 1};
    TStringGrid StringGrid3{2, 0};
    TStringGrid StringGrid4{10, 1};
    TStringGridView *VistaCola = nullptr;    // shows StringGrid1
    TStringGridView *VistaCuentas = nullptr; // shows StringGrid3

    QToolButton *SpeedButton1 = nullptr;  // open a queue file
    QToolButton *SpeedButton2 = nullptr;  // save it
    QToolButton *SpeedButton3 = nullptr;  // empty the queue
    QToolButton *SpeedButton4 = nullptr;  // "Preprocesar Cola"
    QComboBox *ComboBox1 = nullptr;       // label model
    QSpinBox *SpinEdit1 = nullptr;        // "Imprimir en la etiqueta"
    QLineEdit *Edit1 = nullptr;           // "Comentario:"
    QLineEdit *Edit2 = nullptr;           // own callsign
    QCheckBox *CheckBox1 = nullptr;       // "Imprimir recuadro en la etiqueta"
    QRadioButton *RadioButton1 = nullptr; // "Todos"
    QRadioButton *RadioButton2 = nullptr; // "Manual"
    QPushButton *Button1 = nullptr;       // "Logo"
    QPushButton *Button2 = nullptr;       // "Mostrar Todos"
    QLabel *Image1 = nullptr;             // the logo picture

    // The queue was opened from a file; closing the window ends it.
    bool ColaDesdeFichero = false;
    QString ArchivoCola; // the file last opened

    // The sheet document "Preprocesar Cola" opens (Form29 when none is
    // given), and the logo folder (the program's "etiquetas/logos").
    void UsarDocumento(TForm29 *documento) { documento_ = documento; }
    TForm29 *Documento() const;
    void UsarCarpetaLogos(const QString &carpeta) { carpetaLogos_ = carpeta; }
    QString CarpetaLogos() const;
    // The names (without ".bmp") of the logo folder's pictures, as the last
    // show found them.
    const QStringList &Logos() const { return logos_; }

    // The main window's feeders. `indicativoLibro` is the open log book's
    // callsign, copied into Edit2.
    // "Enviar a Cola de Impresión": the log grid's current contact.
    void EnviarContacto(const TStringGrid &log, const QString &indicativoLibro);
    // "Etiquetar todo el Libro Actual": the queue replaced by the whole log.
    void EtiquetarLibro(const TStringGrid &log, const QString &indicativoLibro);
    // "Limipar Cola de Impresión": asks before emptying a queue that holds
    // contacts.
    void LimpiarDesdeMenu();

    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void SpeedButton4Click();
    // The grouping of "Preprocesar Cola" into StringGrid2, without opening
    // the document.
    void PreprocesarCola();
    void Button1Click();
    void Button2Click();
    void ComboBox1Change();
    void RadioButton1Click();
    void RadioButton2Click();
    void StringGrid1DblClick();
    void StringGrid3DblClick();
    void FormShow();
    bool FormCloseQuery();

    // Reads a queue file into the grid (left unchanged, with the Spanish
    // reason, when the file cannot be read or is not a queue) and writes
    // the grid into one.
    bool LoadStringGrid(TStringGrid &StringGrid, const QString &FileName, QString *error = nullptr);
    bool SaveStringGrid(const TStringGrid &StringGrid, const QString &FileName, QString *error = nullptr);
    static void InsertRow(TStringGrid &str);

    // Rebuilds the callsign counts from the queue.
    void ReconstruirCuentas();

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    void Construir();
    void Mostrar();
    void SeleccionarPrimeraCuenta();

    TForm29 *documento_ = nullptr;
    QString carpetaLogos_;
    QStringList logos_;
};

extern TForm28 *Form28;
