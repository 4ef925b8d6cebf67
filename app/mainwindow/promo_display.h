// The promotion display for demonstrations of radio to an audience: a
// control panel of seven macro buttons (TForm8) and a screen (TForm7) that
// shows the pressed macro in very large type, with the callsigns spelled
// out. Macros are kept in .pmz files: 14 lines, the seven macro texts and
// then the seven button labels.
#pragma once

#include "platform/text_codec.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QWidget;

// Spelling of a text, upper-cased, between double quotes: one word per
// letter or digit, words separated by one blank, a blank kept as a blank,
// any other character dropped.
QString SpellICAO(const QString &texto);
QString SpellColloquial(const QString &texto);

// The values the macro tags stand for.
struct DatosPromo {
    QString miIndicativo; // the open log book's callsign
    QString suIndicativo; // the other station's callsign (entry panel)
    QString operador;     // the current operator (entry panel)
    bool icao = true;     // "Usar Código ICAO" ticked
};
// Replaces <MYCALL>, <CALL>, <OPERADOR>, <NOMBRE>, <MIINDI>, <SUINDI> (in
// this order, any letter case, every occurrence).
QString ExpandPromoMacro(const QString &macro, const DatosPromo &datos);
// The same with the values of the windows at this moment.
QString ExpandPromoMacro(const QString &macro);

// The display.
class TForm7 : public QDialog
{
    Q_OBJECT
  public:
    TForm7();
    void SpeedButton1Click(); // background colour
    void SpeedButton2Click(); // font

    QLabel *Label1 = nullptr;
    QToolButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton2 = nullptr;
};

// The control panel.
class TForm8 : public QDialog
{
    Q_OBJECT
  public:
    static constexpr int kAnchoPlegado = 135;
    static constexpr int kAnchoDesplegado = 742;

    TForm8();
    void FormCreate();
    void BotonMacro(int i); // Button1Click .. Button7Click (i = 1 .. 7)
    void Button8Click();    // save
    void Button9Click();    // open
    void Button10Click();   // help
    void Button11Click();   // collapse / expand
    bool Plegado() const { return plegado_; }

    // Reads a .pmz file into the fields; false when it could not be read
    // whole (the fields present are taken, the captions stay).
    bool CargarArchivo(const QString &ruta);
    // Writes the fields into a .pmz file in the encoding of the last file
    // read; false when it could not be written.
    bool GuardarArchivo(const QString &ruta);

    QPushButton *Button[8] = {}; // Button[1] .. Button[7]
    QLineEdit *Edit[15] = {};    // Edit[1] .. Edit[14]
    QPushButton *Button8 = nullptr, *Button9 = nullptr, *Button10 = nullptr, *Button11 = nullptr;

  private:
    void TomarEtiquetas();
    void Plegar(bool plegar);
    QWidget *campos_ = nullptr;
    bool plegado_ = false;
    orv::TextEncoding codificacion_ = orv::TextEncoding::Ansi;
};

extern TForm7 *Form7;
extern TForm8 *Form8;
