// TForm29 "Documento de etiquetas": the label sheets of the groups the
// label queue prepared, shown in a print preview with one tab per sheet,
// and printed on request. "Preprocesar Cola" of the queue window opens it
// modally.
#pragma once

#include "qslprint/label_sheet.h"

#include <QDialog>
#include <QPrinter>

#include <memory>

class QPrintPreviewWidget;
class QPushButton;
class QTabBar;
class TForm28;

class TForm29 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm29(QWidget *parent = nullptr);
    ~TForm29() override;

    QWidget *Panel1 = nullptr;
    QPushButton *SpeedButton1 = nullptr; // "&Generar etiquetas"
    QPushButton *SpeedButton2 = nullptr; // "Imprimir Etiquetas"
    QPrintPreviewWidget *PrintPreview1 = nullptr;
    QTabBar *TabSet1 = nullptr;

    // The queue window the document is made from (Form28 when none given).
    void UsarCola(TForm28 *cola) { cola_ = cola; }
    TForm28 *Cola() const;

    // Makes the queue window apply its label model.
    void FormCreate();
    void SpeedButton1Click();
    // The generation; false (with the reason shown to the operator and the
    // earlier document kept) when the template, a part or the logo cannot
    // be read.
    bool Button1Click();
    // The generation alone: false with the reason, nothing shown.
    bool Generar(QString *error);
    void SpeedButton2Click();
    void TabSet1Change(int NewTab);
    void FormClose();

    const TDocumentoEtiquetas &Documento() const { return documento_; }
    // Prints every sheet of the document on a printer the caller set up
    // (PrepararImpresoraEtiquetas gives it the model's paper).
    bool ImprimirEn(QPrinter &impresora, QString *error = nullptr);
    // The paper the document is printed on.
    QPrinter &Impresora() { return impresora_; }

  private:
    void PintarVista(QPrinter *impresora);
    void PonerPestanas(int paginas);

    TForm28 *cola_ = nullptr;
    TDocumentoEtiquetas documento_;
    QPrinter impresora_{QPrinter::HighResolution};
};

extern TForm29 *Form29;
