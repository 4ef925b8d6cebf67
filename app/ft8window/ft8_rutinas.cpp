/*
 * Classifies call signs and reads, normalises and builds the short texts exchanged in FT8
 * contacts. Free functions with no shared state take strings and return plain values; text that
 * cannot be read gives an empty string, false or a default rather than an error. Most parsers
 * upper-case and split the message first, then test its words by shape: call, locator or signed
 * report. Two call families run through the code, the digit-led CB form and the amateur form, and
 * the message builder picks its layout from which family, and which kind of call, each side has.
 */
#include "ft8window/ft8_rutinas.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace
{

// Upper-case ASCII only, so lower-case or accented letters fail. Functions that skip Clave, such
// as QuitarCorchetes and PareceIndicativo, need text that is already upper case.
bool EsLetra(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z');
}
bool EsDigito(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool EsLetraAR(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('R');
}
QString Clave(const QString &t)
{
    return t.trimmed().toUpper();
}
// Two letters A-R then two digits.
bool EsLocator4(const QString &w)
{
    return w.size() == 4 && EsLetraAR(w[0]) && EsLetraAR(w[1]) && EsDigito(w[2]) && EsDigito(w[3]);
}
bool EsLocator6(const QString &w)
{
    return w.size() == 6 && EsLocator4(w.left(4)) && EsLetraAR(w[4]) && EsLetraAR(w[5]);
}
// Splits on single blanks, so doubled blanks give empty words and an empty message gives one empty
// word. Loops over the result have to check a word's length before indexing it.
QStringList Palabras(const QString &mensaje)
{
    return Clave(mensaje).split(QLatin1Char(' '));
}
// Halves go to the even neighbour.
double RedondeoPar(double v)
{
    double base = std::floor(v);
    double resto = v - base;
    if (resto > 0.5)
        return base + 1;
    if (resto < 0.5)
        return base;
    return std::fmod(base, 2.0) == 0 ? base : base + 1;
}
// Sign plus at least two digits: 5 gives "+05", 0 gives "+00", -7 gives "-07". The sign is added
// apart so that the zero padding applies to the digits alone.
QString ConSigno(int v)
{
    return (v < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
           QStringLiteral("%1").arg(std::abs(v), 2, 10, QLatin1Char('0'));
}

} // namespace

// Accepts one to three digits, one or two letters, then nothing, a slash with two letters, or a
// numeric tail. "1AT106" passes as 1 + AT + 106.
bool EsIndicativoCB(const QString &texto)
{
    const QString t = Clave(texto);
    if (t.isEmpty() || t.size() > 11)
        return false;
    int i = 0;
    while (i < t.size() && EsDigito(t[i]))
        ++i;
    const int digitos = i;
    if (digitos < 1 || digitos > 3)
        return false;
    const int inicioLetras = i;
    while (i < t.size() && EsLetra(t[i]))
        ++i;
    const int letras = i - inicioLetras;
    if (letras < 1 || letras > 2)
        return false;
    if (i == t.size())
        return true;
    // The length is tested first, which keeps the two look-ahead reads inside the string.
    if (t[i] == QLatin1Char('/'))
        return t.size() - i == 3 && EsLetra(t[i + 1]) && EsLetra(t[i + 2]);
    const int inicioCola = i;
    while (i < t.size() && EsDigito(t[i]))
        ++i;
    if (i != t.size())
        return false;
    const int cola = i - inicioCola;
    // A one-digit prefix leaves room for a four-digit tail, longer ones for three: "1AT1234"
    // passes, "14AT1234" does not.
    return cola >= 1 && cola <= (digitos == 1 ? 4 : 3);
}

// Leading digits padded to three, so "1AT106" gives "001". Text that does not start with a digit,
// a leading blank included, gives "000".
QString DxccCB(const QString &indicativo)
{
    int i = 0;
    while (i < indicativo.size() && EsDigito(indicativo[i]))
        ++i;
    return indicativo.left(i).rightJustified(3, QLatin1Char('0'));
}

// Matches "<#", six characters of any kind and ">". The text is not trimmed, so a surrounding
// blank makes it fail.
bool EsHashSinResolver(const QString &texto)
{
    return texto.size() == 9 && texto[0] == QLatin1Char('<') && texto[1] == QLatin1Char('#') &&
           texto[8] == QLatin1Char('>');
}

// Anything inside angle brackets counts as hidden, even a readable call such as "<K1ABC>"; strip
// the brackets first if that call should count as known.
bool EsIndicativoOculto(const QString &texto)
{
    const QString t = Clave(texto);
    return t.isEmpty() || t == QLatin1String("...") || t.contains(QLatin1Char('#')) ||
           (t.size() >= 2 && t.startsWith(QLatin1Char('<')) && t.endsWith(QLatin1Char('>')));
}

// Text without brackets comes back unchanged, whatever it holds. Bracketed text gives its content
// only if that is 3 to 11 upper-case letters, digits or slashes; "<...>" and hash marks give an
// empty string, which callers use to skip the word.
QString QuitarCorchetes(const QString &texto)
{
    if (texto.size() <= 2 || !texto.startsWith(QLatin1Char('<')) || !texto.endsWith(QLatin1Char('>')))
        return texto;
    const QString dentro = texto.mid(1, texto.size() - 2);
    if (dentro.size() < 3 || dentro.size() > 11 || dentro.startsWith(QLatin1Char('#')))
        return QString();
    for (QChar c : dentro)
        if (!EsLetra(c) && !EsDigito(c) && c != QLatin1Char('/'))
            return QString();
    return dentro;
}

// Turns "<#123456> <K1ABC> RR73" into "<...> K1ABC RR73": the first pass replaces hash marks, the
// second unwraps readable calls. An opening bracket that is never closed stays as it is.
QString NormalizarMensaje(const QString &texto)
{
    QString t = texto;
    for (;;) {
        const int a = t.indexOf(QLatin1String("<#"));
        if (a < 0)
            break;
        const int b = t.indexOf(QLatin1Char('>'), a);
        if (b < 0)
            break;
        // The replacement does not contain "<#", so each round removes one mark and the loop ends.
        t.replace(a, b - a + 1, QStringLiteral("<...>"));
    }
    int i = 0;
    for (;;) {
        const int a = t.indexOf(QLatin1Char('<'), i);
        if (a < 0)
            break;
        const int b = t.indexOf(QLatin1Char('>'), a + 1);
        if (b < 0)
            break;
        const QString dentro = t.mid(a + 1, b - a - 1);
        if (!dentro.isEmpty() && !dentro.startsWith(QLatin1Char('#')) &&
            QuitarCorchetes(QLatin1Char('<') + dentro + QLatin1Char('>')) == dentro) {
            t.replace(a, b - a + 1, dentro);
            i = a;
        } else {
            // Advancing one character past the rejected bracket, not past its closing one, still
            // finds a call nested after a stray "<".
            i = a + 1;
        }
    }
    return t;
}

// Aligns the call so that its digit falls at index 2, then checks what follows. "EA1ABC" is
// already aligned, "K1ABC" gets a leading blank, and "EA100ABC" fits neither way and is refused. A
// "/P" or "/R" ending is ignored, while any other slash fails.
bool EsIndicativoEstandar(const QString &indicativo)
{
    QString t = Clave(indicativo);
    if (t.endsWith(QLatin1String("/P")) || t.endsWith(QLatin1String("/R")))
        t.chop(2);
    for (QChar c : t)
        if (!EsLetra(c) && !EsDigito(c))
            return false;
    // The six positions of the field: an alphanumeric or blank, an
    // alphanumeric, a digit, then three letters or blanks. "3DA0" and "3X"
    // calls have their own shorter spellings.
    if (t.startsWith(QLatin1String("3DA0")) && t.size() >= 5 && t.size() <= 7)
        t = QStringLiteral("3D0") + t.mid(4);
    else if (t.startsWith(QLatin1String("3X")) && t.size() >= 3 && EsLetra(t[2]) && t.size() <= 7)
        t = QStringLiteral("Q") + t.mid(2);
    // Has to come after the rewrites above, which shorten the text: "3XA" becomes "QA", and index
    // 2 is read next.
    if (t.size() <= 2)
        return false;
    if (EsDigito(t[2]) && t.size() <= 6) {
    } else if (EsDigito(t[1]) && t.size() <= 5) {
        t.prepend(QLatin1Char(' '));
    } else {
        return false;
    }
    t = t.leftJustified(6, QLatin1Char(' '));
    if (t[1] == QLatin1Char(' ') || !EsDigito(t[2]))
        return false;
    for (int i = 3; i < 6; ++i)
        if (!EsLetra(t[i]) && t[i] != QLatin1Char(' '))
            return false;
    return true;
}

// Upper-cases before removing brackets because QuitarCorchetes refuses lower-case content. A first
// word of "<...>" gives an empty string.
QString PrimeraPalabra(const QString &mensaje)
{
    const QString t = mensaje.trimmed();
    const int blanco = t.indexOf(QLatin1Char(' '));
    return QuitarCorchetes((blanco < 0 ? t : t.left(blanco)).toUpper());
}

// Looser than PareceIndicativo: any bracketed text passes, and otherwise one digit is enough
// without a letter. Locators such as "FN42" and "RR73" pass too.
bool PareceDestinatario(const QString &texto)
{
    const QString t = Clave(texto);
    if (t.isEmpty())
        return false;
    if (t.startsWith(QLatin1Char('<')) && t.endsWith(QLatin1Char('>')))
        return true;
    if (t.size() < 3 || t.size() > 13)
        return false;
    bool digito = false;
    for (QChar c : t) {
        if (!EsLetra(c) && !EsDigito(c) && c != QLatin1Char('/'))
            return false;
        digito = digito || EsDigito(c);
    }
    return digito;
}

bool ContieneIndicativo(const QString &mensaje, const QString &indicativo)
{
    const QString call = Clave(indicativo);
    // Without this exit an empty call would match the empty words that doubled blanks produce.
    if (call.isEmpty())
        return false;
    // Compares whole words, so "K1AB" is not found in "K1ABC", while "<K1ABC>" matches "K1ABC".
    for (const QString &w : Palabras(mensaje))
        if (w == call || QuitarCorchetes(w) == call)
            return true;
    return false;
}

// Accepts a decimal comma or point whatever the user's locale. Unreadable text and non-finite
// values give the default, so callers can round and clamp the result.
double LeerNumero(const QString &texto, double defecto)
{
    QString t = texto.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : defecto;
}

// Unreadable text counts as -24, the bottom of the range. "-12.5 dB" gives -12 through rounding to
// even.
int ValorSNR(const QString &texto)
{
    QString t = texto.trimmed();
    t.remove(QLatin1String(" dB"));
    const double v = RedondeoPar(LeerNumero(t, -24));
    // Clamping while still a double keeps a huge input from overflowing the conversion to int.
    return static_cast<int>(std::clamp(v, -24.0, 30.0));
}

QString TextoSNR(const QString &texto)
{
    return ConSigno(ValorSNR(texto));
}

// Number of the period within the day, from two-digit fields at positions 0, 3 and 6; a field that
// is missing or unreadable counts as 0. With a period of 15, "00:01:30" is 90 / 15 = slot 6.
qint64 RanuraDeHora(const QString &hora, double periodo)
{
    auto parte = [&](int desde) {
        bool ok = false;
        const int v = hora.mid(desde, 2).toInt(&ok);
        return ok ? v : 0;
    };
    const int h = parte(0), m = parte(3), s = parte(6);
    if (periodo <= 0)
        return 0;
    qint64 k = static_cast<qint64>(std::trunc((h * 3600.0 + m * 60.0 + s) / periodo));
    // Slots of 7.5 s start on half seconds that a whole-second time cannot show. "00:00:07" stands
    // for the slot starting at 7.5, but 7 / 7.5 truncates to 0, so it is moved to 1; seconds 22,
    // 37 and 52 behave alike.
    if (std::fabs(periodo - 7.5) < 0.01 && s % 15 == 7)
        ++k;
    return k;
}

// The text is trimmed first, so a lone "CQ" with nothing after it does not count.
bool EsCQ(const QString &mensaje)
{
    return Clave(mensaje).startsWith(QLatin1String("CQ "));
}

bool PareceIndicativo(const QString &palabra)
{
    if (palabra.size() < 3 || palabra.size() > 13)
        return false;
    bool letra = false, digito = false;
    for (QChar c : palabra) {
        if (EsLetra(c))
            letra = true;
        else if (EsDigito(c))
            digito = true;
        else if (c != QLatin1Char('/'))
            return false;
    }
    return letra && digito;
}

// Collects the words that look like calls and picks by position: "CQ K1ABC FN42" gives the first,
// "K1ABC EA1ABC -05" the second, EA1ABC. In "<...> K1ABC -05" the unreadable addressee is dropped,
// one call is left and the result is empty.
QString IndicativoEmisor(const QString &mensaje)
{
    const QStringList palabras = Palabras(mensaje);
    QStringList guardadas;
    QString locator6;
    for (const QString &w0 : palabras) {
        if (w0 == QLatin1String("CQ") || w0 == QLatin1String("DE") || w0 == QLatin1String("DX") ||
            w0.startsWith(QLatin1String("<#")))
            continue;
        const QString w = QuitarCorchetes(w0);
        if (w.isEmpty() || EsLocator4(w))
            continue;
        if (EsLocator6(w)) {
            if (locator6.isEmpty())
                locator6 = w;
            continue;
        }
        if (w == QLatin1String("RR73") || w == QLatin1String("RRR") || w == QLatin1String("73"))
            continue;
        if (PareceIndicativo(w))
            guardadas << w;
    }
    // A CQ names its caller: with no other call in it, a word shaped like
    // a six-character locator is that call ("CQ EA81IC" as free text; the
    // FT8 messages carry four-character locators only).
    if (!palabras.isEmpty() && palabras.first() == QLatin1String("CQ"))
        return guardadas.isEmpty() ? locator6 : guardadas.first();
    // Standard messages name the addressee first; a message with one call
    // left names only whom it is for, so it has no sender we can trust.
    return guardadas.size() >= 2 ? guardadas.at(1) : QString();
}

// "RR73" has the exact shape of a locator, so it is excluded by name.
QString LocatorDeMensaje(const QString &mensaje)
{
    for (const QString &w : Palabras(mensaje))
        if (EsLocator4(w) && w != QLatin1String("RR73"))
            return w;
    return QString();
}

QString InformeDeMensaje(const QString &mensaje)
{
    // Takes each word by value because the leading R is cut off in place: "R-12" gives "-12", the
    // same as a plain report. TieneRInforme tells the two apart.
    for (QString w : Palabras(mensaje)) {
        if (w.size() > 2 && w.startsWith(QLatin1Char('R')))
            w.remove(0, 1);
        if (w.size() >= 2 && (w[0] == QLatin1Char('+') || w[0] == QLatin1Char('-')) && EsDigito(w[1]))
            return w;
    }
    return QString();
}

bool TieneRInforme(const QString &mensaje)
{
    for (const QString &w : Palabras(mensaje))
        if (w.size() >= 3 && w[0] == QLatin1Char('R') &&
            (w[1] == QLatin1Char('+') || w[1] == QLatin1Char('-')) && EsDigito(w[2]))
            return true;
    return false;
}

// The blank before 73 keeps those digits from matching inside a call such as "K73ABC". A bare "73"
// needs its own test because trimming removes that blank.
bool EsFinalDeQSO(const QString &mensaje)
{
    const QString t = Clave(mensaje);
    return t.contains(QLatin1String("RR73")) || t.contains(QLatin1String("RRR")) ||
           t.contains(QLatin1String(" 73")) || t == QLatin1String("73");
}

// A CQ carrying a grid also gives true, so test EsCQ separately where the difference matters.
bool EsSoloLocator(const QString &mensaje)
{
    return !LocatorDeMensaje(mensaje).isEmpty() && InformeDeMensaje(mensaje).isEmpty() &&
           !TieneRInforme(mensaje) && !EsFinalDeQSO(mensaje);
}

// Unlike ValorSNR, unreadable text becomes -10 and the top is 20, so "25 dB" gives "+20" here and
// "+25" in TextoSNR.
QString FormatearInforme(const QString &snr)
{
    QString t = snr.trimmed();
    t.remove(QLatin1String(" dB"));
    const double v = RedondeoPar(LeerNumero(t, -10));
    return ConSigno(static_cast<int>(std::clamp(v, -24.0, 20.0)));
}

bool AmbosIndicativosCB(const QString &miCall, const QString &dx)
{
    return EsIndicativoCB(miCall) && EsIndicativoCB(dx);
}

// The slot numbers depend on the layout. For two CB calls, 1 is the call, 2 and 3 the reports, 4
// RR73 and 5 73. Otherwise 1 and 2 are the reports, 3 RR73, 4 73, 5 the free text and 6 the call.
// Code that picks a message by index has to know which layout applies.
TMensajes ConstruirTextosMensajes(const TDatosMensajes &d)
{
    const QString mi = Clave(d.miCall);
    const QString grid = Clave(d.miGrid).left(4);
    const QString dx = Clave(d.dx);
    // Inserted exactly as received, so it should already carry its sign and two digits, as
    // FormatearInforme returns it.
    const QString rep = d.reporte;
    TMensajes m;
    // Comes first because this layout uses neither the grid nor the free text, and because some
    // calls, such as "14A", also pass as standard ones.
    if (AmbosIndicativosCB(mi, dx)) {
        m[0] = QStringLiteral("CQ ") + mi;
        m[1] = dx + QLatin1Char(' ') + mi;
        m[2] = dx + QLatin1Char(' ') + rep;
        m[3] = dx + QStringLiteral(" R") + rep;
        m[4] = dx + QStringLiteral(" RR73");
        m[5] = dx + QStringLiteral(" 73");
        return m;
    }
    const bool miNoEstandar = !mi.isEmpty() && !EsIndicativoEstandar(mi);
    // The CQ of a call that is not standard goes in the form that carries
    // the call whole, which has no room for the grid.
    m[0] = (grid.isEmpty() || EsIndicativoCB(mi) || miNoEstandar)
               ? QStringLiteral("CQ ") + mi
               : QStringLiteral("CQ ") + mi + QLatin1Char(' ') + grid;
    // Filled before the branches below return, so all the layouts past the CB one keep the free
    // text.
    m[5] = d.libre;
    const QString par = dx + QLatin1Char(' ') + mi;
    const bool ambos = !dx.isEmpty() && !mi.isEmpty();
    const bool dxNoEstandar = !dx.isEmpty() && !EsIndicativoEstandar(dx);
    auto hash = [](const QString &c) -> QString { return QStringLiteral("<") + c + QStringLiteral(">"); };
    // Tested before the DX's own case, so it also handles two calls that are both not standard.
    // With our call EA100ABC, DX K1ABC and report -05, slot 6 is "<K1ABC> EA100ABC" and slot 1 is
    // "K1ABC <EA100ABC> -05".
    if (ambos && miNoEstandar) {
        // Our call whole where the form allows it; the reports name it by
        // its hash (and a DX call that is not standard by its hash too).
        const QString completo = hash(dx) + QLatin1Char(' ') + mi;
        const QString informe = (dxNoEstandar ? hash(dx) : dx) + QLatin1Char(' ') + hash(mi);
        m[6] = completo;
        m[1] = informe + QLatin1Char(' ') + rep;
        m[2] = informe + QStringLiteral(" R") + rep;
        m[3] = completo + QStringLiteral(" RR73");
        m[4] = completo + QStringLiteral(" 73");
        return m;
    }
    // Here our call is standard. With K1ABC in FN42 calling EA100ABC, slot 6 is "<EA100ABC> K1ABC
    // FN42" and slot 3 is "EA100ABC <K1ABC> RR73".
    if (ambos && dxNoEstandar) {
        // Our call whole with the DX's hash (the DX knows its own call) in
        // the call and the reports; RR73 and 73 carry the DX's call whole.
        const QString estandar = hash(dx) + QLatin1Char(' ') + mi;
        const QString cierre = dx + QLatin1Char(' ') + hash(mi);
        m[6] = grid.isEmpty() ? estandar : estandar + QLatin1Char(' ') + grid;
        m[1] = estandar + QLatin1Char(' ') + rep;
        m[2] = estandar + QStringLiteral(" R") + rep;
        m[3] = cierre + QStringLiteral(" RR73");
        m[4] = cierre + QStringLiteral(" 73");
        return m;
    }
    m[1] = par + QLatin1Char(' ') + rep;
    m[2] = par + QStringLiteral(" R") + rep;
    m[3] = par + QStringLiteral(" RR73");
    m[4] = par + QStringLiteral(" 73");
    // Slot 6 is written only when both calls are known; until then it keeps its initial value.
    if (ambos)
        m[6] = grid.isEmpty() ? par : par + QLatin1Char(' ') + grid;
    return m;
}

// Repeats the conditions that lead ConstruirTextosMensajes to treat our call as not standard, the
// CB exception included, so the two must change together. An empty call gives false.
bool MiIndicativoNoEstandar(const QString &miCall, const QString &dx)
{
    const QString mi = Clave(miCall);
    return !mi.isEmpty() && !EsIndicativoEstandar(mi) && !AmbosIndicativosCB(mi, dx);
}
