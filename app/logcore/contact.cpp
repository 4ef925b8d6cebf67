/*
 * Builds what the log and its messages need from one contact value: the head of tagged fields, the
 * grid row and the Unix time. The panel's date and time texts are parsed in one place, and the row
 * takes its time stamp from that result or from the caller's fallback. Explaining a bad date or
 * time instead uses a reader passed in by the caller, so the verdict agrees with that window's own
 * reading.
 */
#include "logcore/contact.h"

#include "logcore/adif_format.h"
#include "logcore/number_parse.h"
#include "platform/storable_text.h"

namespace
{

// With the exchange on, "599" and "001" give "599 001". The blank is added even if the exchange is
// empty.
QString ConIntercambio(const TContacto &c, const QString &rst, const QString &intercambio)
{
    return c.conIntercambio ? rst + QLatin1Char(' ') + intercambio : rst;
}

} // namespace

QString TContacto::RstEnviadoFila() const
{
    return ConIntercambio(*this, rstEnviado, intercambioEnviado);
}

QString TContacto::RstRecibidoFila() const
{
    return ConIntercambio(*this, rstRecibido, intercambioRecibido);
}

void AppendCabeceraContacto(QString &out, const TContacto &c)
{
    AppendAdif(out, u"BAND", c.banda);
    AppendAdif(out, u"CALL", c.indicativo);
    AppendAdif(out, u"FREQ", c.frecuencia);
    AppendAdif(out, u"MODE", ModoADIF(c.modo));
    const QString submodo = SubmodoADIF(c.modo);
    if (!submodo.isEmpty())
        AppendAdif(out, u"SUBMODE", submodo);
    // remove() edits the text in place, so it works on a copy: "2024/03/05" goes out as "20240305"
    // while the contact keeps its slashes.
    QString fecha = c.fecha;
    AppendAdif(out, u"QSO_DATE", fecha.remove(QLatin1Char('/')));
}

std::optional<QDateTime> FechaHoraPanel(const QString &fecha, const QString &hora)
{
    auto numero = [](const QString &s, int desde, int largo, int *v) {
        // The size test rejects texts that end too early, and the digit test rejects signs and
        // blanks that toInt would accept, such as "+5".
        const QString parte = s.mid(desde, largo);
        if (parte.size() != largo || !EsSoloDigitos(parte))
            return false;
        *v = parte.toInt();
        return true;
    };
    int y, mo, d, h, mi;
    // Only the digit positions are read, so the separators may be any character and text after the
    // last digit is ignored. The chain stops at the first failure, so no number is used before it
    // is set.
    if (!numero(fecha, 0, 4, &y) || !numero(fecha, 5, 2, &mo) || !numero(fecha, 8, 2, &d) ||
        !numero(hora, 0, 2, &h) || !numero(hora, 3, 2, &mi))
        return std::nullopt;
    const QDate dia(y, mo, d);
    const QTime momento(h, mi);
    if (!dia.isValid() || !momento.isValid())
        return std::nullopt;
    return QDateTime(dia, momento, Qt::UTC);
}

uint32_t UnixDe(const QDateTime &utc)
{
    return uint32_t(utc.toSecsSinceEpoch());
}

TFalloFechaHora FalloFechaHora(const QString &fecha, const QString &hora, LectorFechaHora leer)
{
    TFalloFechaHora f;
    if (leer(fecha, hora))
        return f;
    // Each field is paired with a known good partner. For "2024/02/30" and "25:99" both readings
    // fail, so both flags are set and both reasons are joined.
    f.fecha = !leer(fecha, QStringLiteral("00:00"));
    f.hora = !leer(QStringLiteral("2000/01/01"), hora);
    // A masked field that was never filled holds only its separators.
    const auto vacio = [](QString t) {
        for (const QChar c : {u'/', u':', u'_'})
            t.remove(c);
        return t.trimmed().isEmpty();
    };
    QStringList motivos;
    if (f.fecha)
        motivos
            << (vacio(fecha)
                    ? QStringLiteral("la fecha está vacía")
                    : QStringLiteral("la fecha %1 no es una fecha válida (aaaa/mm/dd)").arg(fecha.trimmed()));
    if (f.hora)
        motivos << (vacio(hora) ? QStringLiteral("la hora está vacía")
                                : QStringLiteral("la hora %1 no es una hora válida (hh:mm, de 00:00 a 23:59)")
                                      .arg(hora.trimmed()));
    f.motivo = motivos.join(QStringLiteral(" y "));
    return f;
}

GridRow FilaDeContacto(GridRow entrada, const TContacto &c, const QString &numero, uint32_t unixRespaldo)
{
    // The assignments below index up to the last log columns, so a short entry row is padded with
    // empty cells first.
    while (entrada.size() < kLogColumns)
        entrada.append(QString());
    GridRow &f = entrada;
    f[kColNumeral] = numero;
    f[kColDistintivo] = c.indicativo;
    f[kColUtc] = c.hora;
    f[kColFecha] = c.fecha;
    f[kColBanda] = c.banda;
    f[kColModo] = c.modo;
    f[kColRstE] = c.RstEnviadoFila();
    f[kColRstR] = c.RstRecibidoFila();
    f[kColDxcc] = c.dxcc;
    f[kColCont] = c.continente;
    f[kColCq] = c.cq;
    f[kColItu] = c.itu;
    f[kColOperador] = c.operador;
    const std::optional<QDateTime> momento = FechaHoraPanel(c.fecha, c.hora);
    // The date and time may be unreadable; the caller's fallback then keeps the column numeric.
    f[kColUnix] = QString::number(momento ? UnixDe(*momento) : unixRespaldo);
    for (int col : {kColQslEnv, kColQslRec, kColEqslEn, kColEqslRc})
        f[col] = QStringLiteral("N");
    // Name, city and country come only with the digital modes window's
    // heard station; otherwise the entry row's cells stay, and so does its
    // locator when the contact brings none.
    if (c.deModosDigitales) {
        f[kColNombre] = c.nombre;
        f[kColDireccion2] = c.ciudad;
        f[kColPais] = c.pais;
    }
    // A contact from the digital modes window writes its locator even when empty, which clears the
    // one typed in the entry row.
    if (c.deModosDigitales || !c.locator.isEmpty())
        f[kColLocator] = c.locator;
    f[kColComentarios] = c.comentario;
    f[kColFrecuencia] = c.frecuencia;
    return entrada;
}

QString CaracteresNoGuardablesDeFila(const GridRow &fila)
{
    // Stops at the first offending column, so the operator is told about one cell at a time.
    for (int col = 0; col < fila.size(); ++col) {
        const QString m =
            orv::CaracteresNoGuardables(TitulosLog().value(col), fila[col], QStringLiteral("el log"));
        if (!m.isEmpty())
            return m;
    }
    return {};
}
