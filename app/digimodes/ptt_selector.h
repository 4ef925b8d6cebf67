// The push-to-talk selector "Transceptor": how the station keys its
// transmitter (Vox, a line of a serial port, or CAT through the rig
// panel), which port and which line. It only keeps the choice; whoever
// keys reads its controls at that moment through the push-to-talk layer,
// so a choice takes effect at once and "Cancelar" takes it back.
#pragma once

#include <QDialog>

#include <memory>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;

class TForm12 : public QDialog
{
  public:
    explicit TForm12(QWidget *parent = nullptr);
    ~TForm12() override;

    QGroupBox *RadioGroup1 = nullptr;
    QButtonGroup *Grupo = nullptr;       // the items of RadioGroup1: 0 Vox, 1 serial, 2 CAT
    QComboBox *ComboBox1 = nullptr;      // "COM1" .. "COM15", ""
    QComboBox *ComboBox2 = nullptr;      // "DTR", "RTS"
    QPushButton *Button1 = nullptr;      // "Configurar CAT"
    QPushButton *SpeedButton1 = nullptr; // "Aceptar"
    QPushButton *SpeedButton2 = nullptr; // "Cancelar"

    // RadioGroup1's item index (-1 none).
    int ItemIndex() const;
    void SetItemIndex(int i);

    void FormCreate();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void Button1Click();
    // Puts the stored settings into the controls (Cancelar without closing).
    void Recargar();

  private:
    // What the push-to-talk layer reads of this window.
    class TLectura;
    std::unique_ptr<TLectura> FLectura;
};
