// The station information window: the operator's own callsign, name,
// address, locator and position, equipment and permanent comment, kept in
// config.ini. On a first run (or while the stored data are incomplete) it
// opens by itself and is left only through a successful save.
#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;

class TForm3 : public QDialog
{
    Q_OBJECT
  public:
    TForm3();

    // Creation: loads the keys and, when they are incomplete, opens the
    // window (without waiting for it: it stays application-modal until a
    // save succeeds).
    void FormCreate();
    // Load and first-run check.
    void BitBtn2Click();
    // "&Guardar": validate, save, close.
    void BitBtn1Click();
    // The locator field was left: fill latitude and longitude.
    void Edit7Exit();

    // True while the window is open because the stored data were
    // incomplete at start-up.
    bool AbiertaPorPrimeraVez() const { return primeraVez_; }

    QLineEdit *Edit1 = nullptr;  // Nombre
    QLineEdit *Edit2 = nullptr;  // Distintivo
    QLineEdit *Edit3 = nullptr;  // Dirección
    QLineEdit *Edit4 = nullptr;  // C. Postal
    QLineEdit *Edit5 = nullptr;  // Provincia
    QLineEdit *Edit6 = nullptr;  // País
    QLineEdit *Edit7 = nullptr;  // Locator
    QLineEdit *Edit8 = nullptr;  // Email
    QLineEdit *Edit9 = nullptr;  // Página Web
    QLineEdit *Edit10 = nullptr; // Transceptor
    QLineEdit *Edit11 = nullptr; // Antena
    QLineEdit *Edit12 = nullptr; // Micrófono
    QLineEdit *Edit13 = nullptr; // Mi Latitud (read only)
    QLineEdit *Edit14 = nullptr; // Mi longitud (read only)
    QLineEdit *Edit15 = nullptr; // permanent comment
    QCheckBox *CheckBox1 = nullptr;
    QPushButton *BitBtn1 = nullptr; // "&Guardar"
    QPushButton *BitBtn2 = nullptr; // "&Cancelar" (hidden)

  public slots:
    // The window is only left through a save.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent *event) override;

  private:
    void Resaltar(QLineEdit *campo);
    bool RellenarPosicion();
    void MostrarObligatoria();

    bool primeraVez_ = false;
    bool cerrable_ = false;
};

extern TForm3 *Form3;
