// TForm44 "Configuración Kartelo": the card layout editor. It holds the
// card layout for the whole run in its boxes and in Diseno, carries every
// change at once to the preview TForm45, reads the default layout file when
// shown and writes it when closed, and saves, imports, chooses the card
// picture and prints.
//
// Controls keep their names (Edit1 .. Edit47, CheckBox1 .. CheckBox18,
// ComboBox1 .. ComboBox3, Button1 .. Button7) as object names; Caja(),
// Casilla(), Lista() and Boton() find them.
#pragma once

#include "qslprint/card_layout.h"
#include "qslprint/card_view.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;
class TForm45;

// A number box of the editor: Up and Down add and take one; when left empty
// (or, for a box that takes any text, holding no integer) it gets its
// default. With `soloDigitos` typed characters other than digits are
// refused (arrows can still make a value negative).
class TCajaNumero : public QLineEdit
{
    Q_OBJECT
  public:
    TCajaNumero(const QString &defecto, bool soloDigitos, QWidget *parent = nullptr);
    const QString &Defecto() const { return defecto_; }
    // The default into an empty (or unreadable) box.
    void CompletarSiVacia();

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    QString defecto_;
    bool soloDigitos_;
};

// A caption followed by a leader of hyphens up to its box.
class TEtiquetaGuia : public QLabel
{
    Q_OBJECT
  public:
    explicit TEtiquetaGuia(const QString &texto, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
};

// A file path shown whole when it fits, shortened in the middle otherwise
// (the whole path is its tool tip).
class TEtiquetaRuta : public QLabel
{
    Q_OBJECT
  public:
    explicit TEtiquetaRuta(QWidget *parent = nullptr);
    void PonerRuta(const QString &ruta);
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent *event) override;
};

class TForm44 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm44(QWidget *parent = nullptr);

    // The layout, as the boxes hold it.
    TDisenoTarjeta Diseno;

    // The preview it drives: the given one, else the program's (Form45).
    void UsarVista(TForm45 *vista);
    TForm45 *Vista();

    QLineEdit *Caja(int n) const;               // "EditN"
    QCheckBox *Casilla(int n) const;            // "CheckBoxN"
    QComboBox *Lista(int n) const;              // "ComboBoxN"
    QPushButton *Boton(int n) const;            // "ButtonN"
    TEtiquetaRuta *LabelSeleccionada = nullptr; // the chosen card picture

    // The layout into the controls.
    void CargarControles();
    // Empty boxes take their defaults, as leaving them would.
    void CompletarCajasVacias();

    void FormShow();
    void Button1Click(); // "Guardar"
    void Button2Click(); // "Importar"
    void Button3Click(); // "Cerrar"
    void Button4Click(); // "Seleccionar"
    void Button5Click(); // "Vista Previa"
    void Button6Click(); // "Imprimir"
    void Button7Click(); // "?"

    // The e-mail address check (see mail_message.h).
    static bool ValidarEmailSimple(const QString &Email);

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *objeto, QEvent *event) override;
    // Escape closes the window the way the close button does.
    void reject() override;

  private:
    struct Fila {
        ElementoTarjeta elemento;
        TCajaNumero *vertical;
        TCajaNumero *horizontal;
        QCheckBox *mostrar;
        QLineEdit *texto; // custom rows only
    };

    void Construir();
    void Conectar();
    void FilaMovida(const Fila &f);
    void MostrarClic(const Fila &f);
    void ReglaPersonalizada(const Fila &f);
    void ModoEqsl(bool activo);
    void ReabrirVista();
    void GuardarPorDefecto(RellenoDiseno relleno, FormaDiseno forma = FormaDiseno::Corta);
    void ColocarVentanas();
    QString &TextoPersonalizadoDe(ElementoTarjeta e);

    std::vector<Fila> filas_;
    TForm45 *vista_ = nullptr;
    bool cargando_ = false;
};

extern TForm44 *Form44;
