/*
 * Turns eQSL replies into a list of cards and matches those cards with the log's contacts.
 * UrlBuzonEQSL builds the request, AnalizarPaginaBuzon takes the file link from the reply,
 * UrlFicheroBuzon completes it and ImportarAdifEQSL fills the list from the ADIF text. A list row,
 * copied as cell texts in column order, is then what UrlTarjetaEQSL and FilaDeTarjetaEQSL work on.
 * Log contacts are taken as rows 1 to RowCount() - 2, while cards start at row 0. The marking
 * functions change only the grid in memory; saving it is left to the caller.
 */
#include "services/eqsl/eqsl_inbox.h"

#include "logcore/log_grid.h"
#include "services/https/https_request.h"

#include <QHash>

namespace
{

const int kAnchosTarjeta[kColumnasTarjeta] = {78, 106, 62, 56, 81, 393};

QString Param(const char *clave, const QString &valor, bool primero = false)
{
    // The value goes through UrlEncode so that a "&" in a password does not start another
    // parameter; the key is added as it is.
    return QLatin1String(primero ? "?" : "&") + QLatin1String(clave) + QLatin1Char('=') + UrlEncode(valor);
}

QString Mayus(const QString &s)
{
    return s.trimmed().toUpper();
}

// LSB and USB are SSB; any two modes beginning with "PSK" are one.
bool ModosEquivalentes(QString a, QString b)
{
    a = a.trimmed().toUpper();
    b = b.trimmed().toUpper();
    const auto ssb = [](QString &m) {
        if (m == QLatin1String("LSB") || m == QLatin1String("USB"))
            m = QStringLiteral("SSB");
    };
    ssb(a);
    ssb(b);
    if (a == b)
        return true;
    // "PSK31" matches "PSK63", but "QPSK31" does not begin with "PSK" and needs an equal mode.
    return a.startsWith(QLatin1String("PSK")) && b.startsWith(QLatin1String("PSK"));
}

bool CoincideContacto(const TStringGrid &log, int r, const QString &indicativo, const QString &fecha,
                      const QString &hora, const QString &banda, const QString &modo)
{
    // Date and time are compared as given, so they must already be in the log's form, such as
    // "2024/05/17" and "18:32". The minute must be the same; callsign, band and mode ignore case.
    return Mayus(log.Cells(kColDistintivo, r)) == Mayus(indicativo) &&
           log.Cells(kColFecha, r).trimmed() == fecha && log.Cells(kColUtc, r).trimmed() == hora &&
           Mayus(log.Cells(kColBanda, r)) == Mayus(banda) && ModosEquivalentes(log.Cells(kColModo, r), modo);
}

// One field of an upper-cased record, read at its first "<TAG:". A length
// with a data type after it ("6:S") counts as its number. `ok` is cleared
// when the length is not a number.
QString LeerCampo(const QString &registro, const QString &tag, bool &ok, bool *hallado = nullptr)
{
    // Cleared first so that each early return reports the field as not found. It tells a missing
    // field from an empty one such as "<TIME_ON:0>".
    if (hallado)
        *hallado = false;
    // The "<" keeps MODE from matching inside "<SUBMODE:", and the ":" keeps CALL from matching a
    // longer tag name. A missing field returns empty and leaves `ok` alone, since many fields are
    // optional.
    const QString marca = QLatin1Char('<') + tag + QLatin1Char(':');
    const qsizetype p = registro.indexOf(marca);
    if (p < 0)
        return QString();
    const qsizetype inicio = p + marca.size();
    const qsizetype cierre = registro.indexOf(QLatin1Char('>'), inicio);
    if (cierre < 0) {
        ok = false;
        return QString();
    }
    QString longitud = registro.mid(inicio, cierre - inicio);
    const qsizetype tipo = longitud.indexOf(QLatin1Char(':'));
    if (tipo >= 0)
        longitud.truncate(tipo);
    // The digits are checked by hand because toInt also takes signs and spaces, and a negative
    // length would make mid() return the rest of the record. An empty length fails too.
    bool numero = !longitud.isEmpty();
    for (const QChar c : longitud)
        numero = numero && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    // toInt clears `numero` when the digits overflow an int.
    const int n = numero ? longitud.toInt(&numero) : 0;
    if (!numero) {
        ok = false;
        return QString();
    }
    if (hallado)
        *hallado = true;
    // "<BAND:3>20M" gives "20M". A length beyond the end of the record gives just what is left.
    return registro.mid(cierre + 1, n);
}

QString UnirInformes(const QString &a, const QString &b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a + QLatin1Char('/') + b;
}

bool EsFilaTarjeta(const TStringGrid &lista, int fila)
{
    if (fila < 0 || fila >= lista.RowCount())
        return false;
    for (int c = 0; c < kColumnasTarjeta; ++c)
        if (!lista.Cells(c, fila).isEmpty())
            return true;
    return false;
}

} // namespace

void VaciarListaTarjetas(TStringGrid &lista)
{
    lista.BeginUpdate();
    // Without fixed rows the first card sits in row 0, unlike the log, whose contacts start at row
    // 1.
    lista.SetFixedRows(0);
    lista.SetFixedCols(0);
    lista.SetColCount(kColumnasTarjeta);
    // The one row left is the empty row for the next card, so its texts are cleared below.
    lista.SetRowCount(1);
    for (int c = 0; c < kColumnasTarjeta; ++c) {
        lista.SetCell(c, 0, QString());
        lista.SetColWidths(c, kAnchosTarjeta[c]);
    }
    lista.EndUpdate();
}

QList<QStringList> TarjetasDeLista(const TStringGrid &lista)
{
    QList<QStringList> r;
    for (int f = 0; f < lista.RowCount() - 1; ++f) {
        QStringList t;
        for (int c = 0; c < kColumnasTarjeta; ++c)
            t << lista.Cells(c, f);
        r << t;
    }
    return r;
}

// The comparison is exact, including case. Other texts give kBuzonOtro, for which UrlBuzonEQSL
// adds no filter.
int BuzonDeTexto(const QString &texto)
{
    if (texto == QLatin1String("Entrada"))
        return kBuzonEntrada;
    if (texto == QLatin1String("Salida"))
        return kBuzonSalida;
    if (texto == QLatin1String("Confirmadas"))
        return kBuzonConfirmadas;
    return kBuzonOtro;
}

QString FechaEQSL(const QDate &fecha)
{
    // 17 May 2024 gives "05/17/2024"; an invalid date gives an empty limit.
    return fecha.toString(QStringLiteral("MM/dd/yyyy"));
}

QString UrlBuzonEQSL(const QString &base, const QString &usuario, const QString &clave, const QDate &desde,
                     const QDate &hasta, int buzon)
{
    // Only the outbox has a page of its own; the other boxes share the inbox page and differ by
    // the filter added at the end.
    const bool salida = buzon == kBuzonSalida;
    QString url = base + (salida ? QStringLiteral("/qslcard/downloadadif.cfm")
                                 : QStringLiteral("/qslcard/DownloadInBox.cfm"));
    url += Param("UserName", usuario, true) + Param("Password", clave) +
           Param("LimitDateLo", FechaEQSL(desde)) + Param("LimitDateHi", FechaEQSL(hasta));
    if (buzon == kBuzonConfirmadas)
        url += QStringLiteral("&ConfirmedOnly=1");
    else if (buzon == kBuzonEntrada)
        url += QStringLiteral("&UnconfirmedOnly=1");
    return url;
}

TPaginaBuzon AnalizarPaginaBuzon(const QString &pagina)
{
    TPaginaBuzon r;
    if (pagina.contains(QLatin1String("No such Username/Password found"))) {
        r.tipo = PaginaBuzon::Rechazada;
        return r;
    }
    if (pagina.contains(QLatin1String("<H3>You have no log entries</H3>"))) {
        r.tipo = PaginaBuzon::SinEntradas;
        return r;
    }
    const qsizetype inicio = pagina.indexOf(QLatin1String("downloadedfiles/"));
    const qsizetype fin = pagina.indexOf(QLatin1String("\">.ADI file</A>"));
    // A page with downloadedfiles/x.adi">.ADI file</A> gives "downloadedfiles/x.adi". If either
    // mark is missing, or the end comes first, the type keeps its initial value and the link stays
    // empty.
    if (inicio >= 0 && fin > inicio) {
        r.tipo = PaginaBuzon::Fichero;
        r.enlace = pagina.mid(inicio, fin - inicio);
    }
    return r;
}

QString MensajeRespuestaAjenaEQSL()
{
    return QStringLiteral("Error recibiendo desde eQSL: la respuesta recibida no es del servicio eQSL, "
                          "inténtelo más tarde...");
}

QString MensajeRespuestaGrandeEQSL()
{
    return QStringLiteral(
        "Error recibiendo desde eQSL: la respuesta es demasiado grande para ser del servicio "
        "eQSL, inténtelo más tarde...");
}

QString MensajeConexionEQSL()
{
    return QStringLiteral(
        "Error recibiendo desde eQSL, compruebe su conexión a Internet o inténtelo más tarde...");
}

QString MensajeImportacionFallidaEQSL(const QString &texto)
{
    // With "<EOH>" present the text was ADIF and the import stopped at a damaged record, which
    // points to a broken transfer; without it the reply was something else.
    return texto.contains(QLatin1String("<EOH>")) ? MensajeConexionEQSL() : MensajeRespuestaAjenaEQSL();
}

QString UrlFicheroBuzon(const QString &base, const QString &enlace)
{
    return base + QLatin1Char('/') + enlace;
}

int ContactoDeTarjeta(const TStringGrid &log, const QString &indicativo, const QString &fecha,
                      const QString &hora, const QString &banda, const QString &modo)
{
    // The heading row and the empty last row are left out: a log of five rows is searched from 1
    // to 3.
    for (int r = 1; r <= log.RowCount() - 2; ++r)
        if (CoincideContacto(log, r, indicativo, fecha, hora, banda, modo))
            return r;
    return -1;
}

bool ImportarAdifEQSL(const QString &texto, const TStringGrid *log, bool entrada, TStringGrid &lista)
{
    // The list is emptied before the text is looked at, so a refused text leaves no old cards
    // behind. The "<EOH>" and "<EOR>" marks are matched in upper case only.
    VaciarListaTarjetas(lista);
    const QLatin1String kEoh("<EOH>"), kEor("<EOR>");
    qsizetype inicio = texto.indexOf(kEoh);
    if (inicio < 0)
        return false;

    // The log's contact rows by callsign, so that a long list against a
    // long log stays quick.
    QHash<QString, QList<int>> porIndicativo;
    if (log)
        for (int r = 1; r <= log->RowCount() - 2; ++r)
            porIndicativo[Mayus(log->Cells(kColDistintivo, r))].append(r);

    bool ok = true;
    lista.BeginUpdate();
    // A damaged record ends the loop through break, not return, so that EndUpdate still runs. The
    // cards read before it stay in the list and the result is false.
    while (ok) {
        const qsizetype fin = texto.indexOf(kEor, inicio);
        if (fin < 0)
            break;
        // Tags can then be found whatever their case; the values, the card message among them,
        // become upper case as well.
        const QString registro = texto.mid(inicio, fin - inicio).toUpper();
        inicio = fin + kEor.size();
        if (!registro.contains(QLatin1String("<CALL:")))
            continue;

        const QString call = LeerCampo(registro, QStringLiteral("CALL"), ok);
        // SUBMODE goes before MODE, so a record with MFSK and the submode FT4 is listed as FT4.
        QString modo = LeerCampo(registro, QStringLiteral("SUBMODE"), ok);
        if (modo.isEmpty())
            modo = LeerCampo(registro, QStringLiteral("MODE"), ok);
        QString fecha = QStringLiteral("00000000");
        const qsizetype pf = registro.indexOf(QLatin1String("<QSO_DATE:"));
        if (pf >= 0) {
            const qsizetype cierre = registro.indexOf(QLatin1Char('>'), pf);
            // The date is taken as eight characters after the tag, whatever length it states, and
            // never clears `ok`.
            if (cierre >= 0)
                fecha = registro.mid(cierre + 1, 8);
        }
        const QString rstRcvd = LeerCampo(registro, QStringLiteral("RST_RCVD"), ok);
        const QString rstSent = LeerCampo(registro, QStringLiteral("RST_SENT"), ok);
        bool conHora = false;
        QString hora = LeerCampo(registro, QStringLiteral("TIME_ON"), ok, &conHora);
        // A record without a time is kept and listed as 00:00.
        if (!conHora)
            hora = QStringLiteral("000000");
        const QString banda = LeerCampo(registro, QStringLiteral("BAND"), ok);
        const QString mensaje = LeerCampo(registro, QStringLiteral("QSLMSG"), ok);
        if (!ok)
            break;

        // "20240517" and "183245" become "2024/05/17" and "18:32"; the seconds are dropped.
        // CoincideContacto compares these forms, and UrlTarjetaEQSL cuts them at fixed positions.
        const QString fechaLista =
            fecha.mid(0, 4) + QLatin1Char('/') + fecha.mid(4, 2) + QLatin1Char('/') + fecha.mid(6, 2);
        const QString horaLista = hora.mid(0, 2) + QLatin1Char(':') + hora.mid(2, 2);

        int contacto = -1;
        if (log) {
            const auto it = porIndicativo.constFind(Mayus(call));
            if (it != porIndicativo.constEnd())
                for (const int r : *it)
                    if (CoincideContacto(*log, r, call, fechaLista, horaLista, banda, modo)) {
                        contacto = r;
                        break;
                    }
        }
        QString informes;
        // In an inbox record the other station is the sender, so its RST_SENT is the report
        // received here and goes first. An outbox record is the operator's own, so the order turns
        // round. The log supplies the other half when the contact is found: sent 59 and 57 in the
        // log give "59/57".
        if (entrada)
            informes = UnirInformes(rstSent, contacto >= 0 ? log->Cells(kColRstE, contacto) : rstRcvd);
        else
            informes = UnirInformes(contacto >= 0 ? log->Cells(kColRstR, contacto) : rstRcvd, rstSent);

        // The card goes into the empty last row and a new empty one is added after it: the first
        // card fills row 0 and leaves two rows.
        const int f = lista.RowCount() - 1;
        lista.SetCell(kColTarjetaIndicativo, f, call);
        lista.SetCell(kColTarjetaFechaHora, f, fechaLista + QLatin1Char(' ') + horaLista);
        lista.SetCell(kColTarjetaBanda, f, banda);
        lista.SetCell(kColTarjetaModo, f, modo);
        lista.SetCell(kColTarjetaRst, f, informes);
        lista.SetCell(kColTarjetaMensaje, f, mensaje);
        lista.SetRowCount(f + 2);
    }
    lista.EndUpdate();
    return ok;
}

QString UrlTarjetaEQSL(const QString &base, const QString &usuario, const QString &clave,
                       const QStringList &tarjeta)
{
    const QString fh = tarjeta.value(kColTarjetaFechaHora);
    // The cell has the form "2024/05/17 18:32", so the year starts at 0, the month at 5, the day
    // at 8, the hour at 11 and the minute at 14. value() gives an empty text for a column the card
    // lacks.
    return base + QStringLiteral("/qslcard/GeteQSL.cfm") + Param("Username", usuario, true) +
           Param("Password", clave) + Param("CallsignFrom", tarjeta.value(kColTarjetaIndicativo)) +
           Param("QSOYear", fh.mid(0, 4)) + Param("QSOMonth", fh.mid(5, 2)) + Param("QSODay", fh.mid(8, 2)) +
           Param("QSOHour", fh.mid(11, 2)) + Param("QSOMinute", fh.mid(14, 2)) +
           Param("QSOBand", tarjeta.value(kColTarjetaBanda)) +
           Param("QSOMode", tarjeta.value(kColTarjetaModo));
}

TPaginaTarjeta AnalizarPaginaTarjeta(const QString &pagina)
{
    TPaginaTarjeta r;
    // The error texts are tested before the picture is looked for. On a page with none of them the
    // type keeps its initial value, and `ruta` tells whether a picture was found.
    if (pagina.contains(QLatin1String("Overload"))) {
        r.tipo = PaginaTarjeta::Sobrecarga;
        return r;
    }
    if (pagina.contains(QLatin1String("Error: I cannot find that log entry"))) {
        r.tipo = PaginaTarjeta::NoEncontrada;
        return r;
    }
    if (pagina.contains(QLatin1String("Error: That QSO has been Rejected by"))) {
        r.tipo = PaginaTarjeta::Rechazada;
        return r;
    }
    const qsizetype img = pagina.indexOf(QLatin1String("<img src="));
    if (img < 0)
        return r;
    // The 10 is the nine characters of "<img src=" plus the opening quote.
    const qsizetype inicio = img + 10;
    for (const char *ext : {"PNG", "JPG"}) {
        const QString marca = QLatin1String(ext) + QStringLiteral("\" alt=\"\" />");
        const qsizetype fin = pagina.indexOf(marca, inicio);
        if (fin >= inicio) {
            // The 3 keeps the extension, which is why both endings have three letters: "/a/b.PNG"
            // is returned whole. PNG is tried first.
            r.ruta = pagina.mid(inicio, fin + 3 - inicio);
            break;
        }
    }
    // Only a path of the eQSL host itself: "//other.host/..." would leave it.
    if (!r.ruta.startsWith(QLatin1Char('/')) || r.ruta.startsWith(QLatin1String("//")) ||
        r.ruta.contains(QLatin1Char('\\')))
        r.ruta.clear();
    return r;
}

// Looser on time than ContactoDeTarjeta but strict on text: callsign, date, band and mode must be
// equal as written, while the time only decides between several. With contacts at 18:30 and 18:34,
// a card of 18:34 gets the second and one of 18:32 the first.
int FilaDeTarjetaEQSL(const TStringGrid &log, const QStringList &tarjeta, bool mfskEsFt4)
{
    const QString call = tarjeta.value(kColTarjetaIndicativo);
    const QString fh = tarjeta.value(kColTarjetaFechaHora);
    const QString fecha = fh.left(10);
    const QString hora = fh.mid(11, 5);
    const QString banda = tarjeta.value(kColTarjetaBanda);
    QString modo = tarjeta.value(kColTarjetaModo);
    // The import keeps MFSK only when the record gave no submode. MarcarTodasRecibidasEQSL takes
    // such cards as FT4; MarcarRecibidaEQSL looks for MFSK itself.
    if (mfskEsFt4 && modo == QLatin1String("MFSK"))
        modo = QStringLiteral("FT4");
    int primera = -1;
    for (int r = 1; r <= log.RowCount() - 2; ++r) {
        if (log.Cells(kColDistintivo, r) != call || log.Cells(kColFecha, r) != fecha ||
            log.Cells(kColBanda, r) != banda || log.Cells(kColModo, r) != modo)
            continue;
        if (log.Cells(kColUtc, r) == hora)
            return r;
        if (primera < 0)
            primera = r;
    }
    return primera;
}

TMarca MarcarRecibidaEQSL(TStringGrid &log, const QStringList &tarjeta)
{
    TMarca m;
    m.fila = FilaDeTarjetaEQSL(log, tarjeta, false);
    if (m.fila < 0)
        return m;
    // The old mark is read before it is overwritten, or the contact would look already confirmed
    // each time.
    m.resultado = log.Cells(kColEqslRc, m.fila) == QLatin1String("Y") ? Marca::YaConfirmada : Marca::Marcada;
    log.SetCell(kColEqslRc, m.fila, QStringLiteral("Y"));
    return m;
}

QList<int> MarcarTodasRecibidasEQSL(TStringGrid &log, const TStringGrid &lista)
{
    QList<int> nuevas;
    for (int f = 0; f < lista.RowCount(); ++f) {
        // Blank rows are skipped by content and not by position, so a list without the empty last
        // row works too.
        if (!EsFilaTarjeta(lista, f))
            continue;
        QStringList tarjeta;
        for (int c = 0; c < kColumnasTarjeta; ++c)
            tarjeta << lista.Cells(c, f);
        const int fila = FilaDeTarjetaEQSL(log, tarjeta, true);
        if (fila < 0)
            continue;
        // The mark is set right after this test, so two cards for the same contact add its row
        // once. Contacts already at "Y" are left out of the result.
        if (log.Cells(kColEqslRc, fila) != QLatin1String("Y"))
            nuevas << fila;
        log.SetCell(kColEqslRc, fila, QStringLiteral("Y"));
    }
    return nuevas;
}

QString MensajeMarcadas(int n)
{
    return QStringLiteral("Se han marcado %1 nuevos QSOs confirmados.").arg(n);
}
