// Settings of the FT8/FT4 window: text values in the per-user store of
// "GrupoRadioMirtel"/"Varnel" (value names FT8...), the correction each
// value gets when it is loaded, and the window's own reader of config.ini
// (the window never writes config.ini).
#pragma once

#include <QString>

// The stored text of `nombre`, or `defecto` when the store or the value is
// missing or cannot be read.
QString LeerAjusteFT8(const QString &nombre, const QString &defecto);
// Writes the text; false when the store could not be written. Inside a
// batch the value is only kept until the batch ends.
bool GuardarAjusteFT8(const QString &nombre, const QString &texto);

// Several values written to the store at once (the full save): one write
// of the store's file instead of one per value. A batch opened inside
// another joins it. The settings are written from the user-interface
// thread only.
class TLoteAjustesFT8
{
  public:
    TLoteAjustesFT8();
    ~TLoteAjustesFT8();
    TLoteAjustesFT8(const TLoteAjustesFT8 &) = delete;
    TLoteAjustesFT8 &operator=(const TLoteAjustesFT8 &) = delete;
    // Writes the batch; false when the store could not be written.
    bool Cerrar();

  private:
    bool cerrado_ = false;
};
// True while a batch is open.
bool LoteAjustesFT8Abierto();

// A decimal number with "." or "," as separator (blanks around it allowed);
// `defecto` when the text is not a finite number.
double LeerDecimalFT8(const QString &texto, double defecto);
// A whole decimal number (blanks around it allowed); `defecto` otherwise.
int LeerEnteroFT8(const QString &texto, int defecto);
// The shortest decimal text of v with "." as separator ("1.5", "0", "-5").
QString TextoDecimalFT8(double v);
// "1" or "0".
inline QString TextoBooleanoFT8(bool v)
{
    return v ? QStringLiteral("1") : QStringLiteral("0");
}

// Corrections on load, each taking the stored text (or the default text
// when nothing is stored).
// Booleans: any text other than "0" is true.
inline bool AjusteBooleano(const QString &texto)
{
    return texto != QLatin1String("0");
}
// FT8DesfaseUTC: seconds, unreadable 0, limited to -5 ... 5.
double AjusteDesfaseUTC(const QString &texto);
// FT8FreqTX: trimmed; an empty text becomes "1000".
QString AjusteFreqTX(const QString &texto);
// FT8LetraRX: unreadable 9, limited to 7 ... 11.
int AjusteLetraRX(const QString &texto);
// FT8LetraQSO: unreadable 9, limited to 8 ... 16, a size the font list does
// not offer (13, 15) gives 9.
int AjusteLetraQSO(const QString &texto);
// FT8RxVol / FT8TxVol: 0 ... 100, anything else gives `defecto`.
int AjusteVolumen(const QString &texto, int defecto);
// FT8BandaFT8 / FT8BandaFT4: band index 0 ... 14, anything else 5 (20 m).
int AjusteBanda(const QString &texto);
// FT8WFGain: dB, unreadable 0, limited to -30 ... 30.
double AjusteGananciaMuro(const QString &texto);
// FT8WFPal: 0 ... 2, anything else 0.
int AjustePaletaMuro(const QString &texto);
// FT8WFCalidad: unreadable 1, limited to 0 ... 2.
int AjusteCalidadMuro(const QString &texto);
// FT8WFSlots: unreadable 1, limited to 1 ... 4.
int AjusteRanurasMuro(const QString &texto);

// The sizes the QSO text's font list offers.
const QStringList &LetrasQSO();
// The sizes the decode list's font list offers.
const QStringList &LetrasRX();

// The value of `clave` in config.ini in the program folder: everything
// after the first "=" of the first line whose text before that "=" (at
// least one character), trimmed, equals the key ignoring letter case. Not
// trimmed. Empty when the file or the key is missing.
QString LeerConfigIni(const QString &clave);
