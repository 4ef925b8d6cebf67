#include "stationlink/log_commands.h"

#include "logbooks/awards_list.h"
#include "logcore/band_plan.h"
#include "logcore/callsign_check.h"
#include "logcore/callsign_lookup.h"
#include "logcore/contact.h"
#include "logcore/edit_message.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "logcore/number_parse.h"
#include "logcore/qso_key.h"
#include "platform/clock.h"
#include "platform/host_slot.h"
#include "platform/orv_logs.h"
#include "stationlink/link_message.h"
#include "stationlink/sync_link.h"

namespace
{

orv::THostSlot<TAnfitrionComandos> g_anfitrion;

bool Tiene(const TCamposLeidos &f, const char *etiqueta)
{
    return f.Tiene(QLatin1String(etiqueta));
}

QString Campo(const TCamposLeidos &f, const char *etiqueta)
{
    return f.Valor(QLatin1String(etiqueta));
}

// "yyyymmdd" as "yyyy/mm/dd" and "hhnn[ss]" as "hh:nn"; empty when the
// field is missing or blank.
QString FechaLog(const QString &v)
{
    if (RecortarBlancos(v).isEmpty())
        return {};
    return v.mid(0, 4) + QLatin1Char('/') + v.mid(4, 2) + QLatin1Char('/') + v.mid(6, 2);
}

QString HoraLog(const QString &v)
{
    if (RecortarBlancos(v).isEmpty())
        return {};
    return v.mid(0, 2) + QLatin1Char(':') + v.mid(2, 2);
}

// The frequency as the log keeps it: without blanks around or inside it,
// without ","; at most 9 characters. A text that is no number stays as it
// came, for the check to name it.
QString FrecuenciaRecibida(const QString &v)
{
    const QString sinComas = RecortarBlancos(v).remove(QLatin1Char(','));
    const QString limpia = CleanDecimalText(sinComas);
    return (limpia.isEmpty() ? sinComas : limpia).left(9);
}

// SUBMODE, or MODE when SUBMODE is missing or empty.
QString ModoRecibido(const TCamposLeidos &f)
{
    const QString sub = Campo(f, "SUBMODE");
    return sub.isEmpty() ? Campo(f, "MODE") : sub;
}

bool SoloDigitosAscii(const QString &v, std::initializer_list<qsizetype> largos)
{
    if (std::find(largos.begin(), largos.end(), v.size()) == largos.end())
        return false;
    for (const QChar c : v)
        if (c.unicode() < u'0' || c.unicode() > u'9')
            return false;
    return true;
}

// A frequency must be a number (in MHz), as the entry panel's field takes.
QString MotivoFrecuencia(const QString &v)
{
    if (!v.isEmpty() && !IsDecimalText(v))
        return QStringLiteral("la frecuencia %1 no es un número en MHz").arg(RecortarTexto(v, 20));
    return {};
}

// Why a present field of a received contact or edit cannot be stored, or
// empty: the checks of a contact typed in the entry panel, where the date
// and time are masked fields, the mode comes from a list and the frequency
// is a number. A "|" or a tag in them would cut the contact's key or its
// line of the contact file.
QString DefectoCampos(const TCamposLeidos &f)
{
    if (Tiene(f, "QSO_DATE")) {
        const QString v = RecortarBlancos(Campo(f, "QSO_DATE"));
        if (!v.isEmpty() && !(SoloDigitosAscii(v, {8}) &&
                              QDate(v.left(4).toInt(), v.mid(4, 2).toInt(), v.mid(6, 2).toInt()).isValid()))
            return QStringLiteral("la fecha %1 no es una fecha válida (aaaammdd)").arg(RecortarTexto(v, 20));
    }
    if (Tiene(f, "TIME_ON")) {
        const QString v = RecortarBlancos(Campo(f, "TIME_ON"));
        if (!v.isEmpty() && !(SoloDigitosAscii(v, {4, 6}) && v.left(2).toInt() <= 23 &&
                              v.mid(2, 2).toInt() <= 59 && (v.size() == 4 || v.mid(4, 2).toInt() <= 59)))
            return QStringLiteral("la hora %1 no es una hora válida (hhmm o hhmmss)")
                .arg(RecortarTexto(v, 20));
    }
    const QString modo = RecortarBlancos(ModoRecibido(f));
    if (const QString m = MotivoModoNoValido(modo); !m.isEmpty())
        return m;
    if (Tiene(f, "FREQ"))
        return MotivoFrecuencia(FrecuenciaRecibida(Campo(f, "FREQ")));
    return {};
}

bool SinIntercambio(const QString &modo)
{
    return modo == QLatin1String("FT8") || modo == QLatin1String("FT4") || modo == QLatin1String("FT2");
}

int EnteroDe(const QString &v, int defecto)
{
    bool ok = false;
    const int n = RecortarBlancos(v).toInt(&ok);
    return ok ? n : defecto;
}

// The five parts of a contact key (call, date, time, band, mode); fewer
// for a text that is no key.
QStringList PartesClave(const QString &clave)
{
    return MayusculasAscii(clave).split(QLatin1Char('|'));
}

// Column 13 of an edited contact: the moment of its date and time as they
// stand (UTC), or now when they are missing, short or no valid moment.
QString UnixEditado(const QString &fecha, const QString &hora)
{
    if (fecha.size() >= 8 && hora.size() >= 4) {
        const QDate d(EnteroDe(fecha.mid(0, 4), 2000), EnteroDe(fecha.mid(4, 2), 1),
                      EnteroDe(fecha.mid(6, 2), 1));
        const QTime t(EnteroDe(hora.mid(0, 2), 0), EnteroDe(hora.mid(2, 2), 0), 0);
        if (d.isValid() && t.isValid())
            return QString::number(UnixDe(QDateTime(d, t, Qt::UTC)));
    }
    return QString::number(UnixDe(orv::NowUtc()));
}

} // namespace

TAnfitrionComandos *AnfitrionComandos()
{
    return g_anfitrion.Get();
}

void SetAnfitrionComandosPrograma(TAnfitrionComandos *host)
{
    g_anfitrion.SetPrograma(host);
}

void SetAnfitrionComandos(TAnfitrionComandos *host)
{
    g_anfitrion.Set(host);
}

int FilaDeClave(const TStringGrid &grid, const QString &clave)
{
    if (RecortarBlancos(clave).isEmpty())
        return -1;
    for (int r = 1; r <= grid.RowCount() - 2; ++r)
        if (ClaveQSO(grid, r) == clave)
            return r;
    return -1;
}

TContactoRecibido ContactoDeCampos(const TCamposLeidos &f)
{
    TContactoRecibido c;
    c.indicativo = Campo(f, "CALL");
    c.banda = Campo(f, "BAND");
    if (Tiene(f, "FREQ"))
        c.frecuencia = FrecuenciaRecibida(Campo(f, "FREQ"));
    c.modo = ModoRecibido(f);
    c.fecha = FechaLog(Campo(f, "QSO_DATE"));
    c.hora = HoraLog(Campo(f, "TIME_ON"));
    c.rstEnviado = RecortarBlancos(Campo(f, "RST_SENT"));
    c.rstRecibido = RecortarBlancos(Campo(f, "RST_RCVD"));
    c.locator = Campo(f, "GRIDSQUARE");
    c.operador = Campo(f, "OPERATOR");
    c.comentario = Campo(f, "COMMENT");
    c.sinIntercambio = SinIntercambio(c.modo);
    c.defecto = DefectoCampos(f);
    return c;
}

TContactoRecibido ContactoDeDatagrama(const QString &T)
{
    return ContactoDeCampos(TCamposLeidos(T));
}

TContactoRecibido ContactoDeLog(const QString &T)
{
    const TCamposLeidos f(T);
    TContactoRecibido c = ContactoDeCampos(f);
    c.intercambio = Campo(f, "MATRI");
    return c;
}

QString MotivoModoNoValido(const QString &modo)
{
    const QString m = RecortarBlancos(modo);
    constexpr int kMaxModo = 20;
    if (m.size() > kMaxModo)
        return QStringLiteral("el modo %1 tiene %2 caracteres; un modo tiene como mucho %3")
            .arg(RecortarTexto(m, 24))
            .arg(m.size())
            .arg(kMaxModo);
    for (const QChar ch : m) {
        const char16_t c = ch.unicode();
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'/' || c == u'.' ||
              c == u' '))
            return QStringLiteral("el modo %1 tiene el carácter «%2», que no puede ir en un modo")
                .arg(m, c < 0x20 || c == 0x7F ? QStringLiteral("U+%1").arg(int(c), 4, 16, QLatin1Char('0'))
                                              : QString(ch));
    }
    return {};
}

QString DefectoContactoRecibido(const TContactoRecibido &c)
{
    if (!c.defecto.isEmpty())
        return c.defecto;
    // The same check as every other road into the log: control characters,
    // "|" and the tag brackets would break the contact file's lines, the
    // link's messages or their fields.
    const QString motivo = MotivoIndicativoNoValido(RecortarBlancos(c.indicativo));
    if (!motivo.isEmpty())
        return motivo;
    const QString banda = RecortarBlancos(c.banda);
    if (!banda.isEmpty() && !BandaDeNombre(banda))
        return QStringLiteral("banda fuera del plan de bandas (%1)").arg(RecortarTexto(banda, 20));
    const QString frecuencia = RecortarBlancos(c.frecuencia);
    if (const QString m = MotivoFrecuencia(frecuencia); !m.isEmpty())
        return m;
    if (banda.isEmpty() && !frecuencia.isEmpty() && BandaDeFrecuenciaMhz(frecuencia).isEmpty())
        return QStringLiteral("sin banda y la frecuencia no es de ninguna banda en MHz (%1)")
            .arg(RecortarTexto(frecuencia, 20));
    return {};
}

QString BandaDeFrecuenciaMhz(const QString &texto)
{
    double mhz = 0;
    if (!StrictParseFloat(RecortarBlancos(texto), mhz) || !(mhz > 0))
        return {};
    return NombreBandaDeMhz(mhz);
}

// ------------------------------------------------------------------ applying

TResultadoAplicar TAplicadorComandos::ProcesarQSODesdeCadenaTCP_External(const QString &Datos,
                                                                         TConexionEnlace *SocketOrigen,
                                                                         bool remoto)
{
    const QString id = MsgIdDe(Datos);
    const QString T = MayusculasAscii(Datos);
    // A text that never ended, or names no command, changes nothing; it is
    // not taken either, so its MSGID is never acknowledged.
    if (FinDeMensaje(T) < 0)
        return TResultadoAplicar::SinComando;
    const TCamposLeidos f(T);
    switch (ComandoDe(Datos)) {
    case TComandoEnlace::Log:
        return Alta(id, ContactoDeLog(T), remoto);
    case TComandoEnlace::Eliminar:
        return Eliminar(id, f, remoto);
    case TComandoEnlace::Editar: {
        // An edit gets the checks of an addition, whoever sent it: a field
        // it carries must be one the log can hold. Its frequency needs no
        // band of its own: the contact keeps the band it has.
        TContactoRecibido c = ContactoDeCampos(f);
        c.frecuencia.clear();
        QString defecto = DefectoContactoRecibido(c);
        if (defecto.isEmpty() && Tiene(f, "CALL") && RecortarBlancos(c.indicativo).isEmpty())
            defecto = QStringLiteral("indicativo vacío");
        if (defecto.isEmpty() && Tiene(f, "BAND") && RecortarBlancos(c.banda).isEmpty())
            defecto = QStringLiteral("banda vacía");
        if (defecto.isEmpty() && Tiene(f, "QSO_DATE") && c.fecha.isEmpty())
            defecto = QStringLiteral("fecha vacía");
        if (defecto.isEmpty() && Tiene(f, "TIME_ON") && c.hora.isEmpty())
            defecto = QStringLiteral("hora vacía");
        if (!defecto.isEmpty()) {
            TrazaQSO(QStringLiteral("EDITRX"), id,
                     (remoto ? QStringLiteral("EDITAR de otra estación rechazado: ")
                             : QStringLiteral("EDITAR externo rechazado: ")) +
                         defecto);
            enlace_.Anfitrion().SetPanelEstado(4, QStringLiteral("Edición recibida no válida: no aplicada"));
            return TResultadoAplicar::Rechazado;
        }
        return Editar(id, f, remoto);
    }
    case TComandoEnlace::Diploma:
        return Diploma(f, SocketOrigen);
    case TComandoEnlace::Desconectar:
        return Desconectar();
    default:
        return TResultadoAplicar::SinComando;
    }
}

TResultadoAplicar TAplicadorComandos::ProcesarQSODesdeCadenaUDP(const QString &Datos)
{
    const QString T = MayusculasAscii(Datos);
    if (!T.contains(QLatin1String("CALL")))
        return TResultadoAplicar::NoInsertado;
    return Alta(MsgIdDe(Datos), ContactoDeDatagrama(T), false);
}

TResultadoAplicar TAplicadorComandos::Alta(const QString &id, const TContactoRecibido &c, bool remoto)
{
    TAnfitrionComandos *h = AnfitrionComandos();
    if (!h)
        return TResultadoAplicar::NoInsertado;
    // Without a callsign of its own the contact would take whatever the
    // operator has half typed in the callsign field.
    if (RecortarBlancos(c.indicativo).isEmpty()) {
        TrazaQSO(QStringLiteral("APL"), id, QStringLiteral("contacto sin CALL: rechazado"));
        enlace_.Anfitrion().SetPanelEstado(4, QStringLiteral("QSO recibido sin indicativo: no añadido"));
        return TResultadoAplicar::Rechazado;
    }
    const QString defecto = DefectoContactoRecibido(c);
    if (!defecto.isEmpty()) {
        TrazaQSO(QStringLiteral("APL"), id,
                 (remoto ? QStringLiteral("contacto de otra estación rechazado: ")
                         : QStringLiteral("contacto externo rechazado: ")) +
                     defecto);
        enlace_.Anfitrion().SetPanelEstado(4, remoto ? QStringLiteral("QSO recibido no válido: no añadido")
                                                     : QStringLiteral("QSO externo no válido: no añadido"));
        return TResultadoAplicar::Rechazado;
    }
    // A contact that the open log holds now is never added again, whoever
    // sends it: another station's message that came a second time (its
    // acknowledgement was lost, or the merge brought the contact in first),
    // or another program's contact sent twice, before or after a restart.
    // One deleted meanwhile is a new contact. The key is the one the add
    // gives the row: without a band, the band of its frequency or else the
    // panel's; without a mode, the panel's.
    TStringGrid *g = h->RejillaLog();
    bool alDia = false;
    QString banda = RecortarBlancos(c.banda);
    if (banda.isEmpty())
        banda = BandaDeFrecuenciaMhz(c.frecuencia);
    if (banda.isEmpty())
        banda = h->BandaPanel();
    const QString modo = c.modo.isEmpty() ? h->ModoPanel() : c.modo;
    if (g && !c.fecha.trimmed().isEmpty() && !c.hora.trimmed().isEmpty() && !modo.trimmed().isEmpty()) {
        const QString clave =
            ClaveDeCampos(QString(c.indicativo).remove(QLatin1Char(' ')), c.fecha, c.hora, banda, modo);
        if (claves_.Contiene(*g, clave)) {
            TrazaQSO(QStringLiteral("DUP"), id, QStringLiteral("contacto ya en el log: ") + clave);
            return TResultadoAplicar::YaEstaba;
        }
        alDia = claves_.AlDia();
    }
    TContactoRecibido conLlegada = c;
    conLlegada.llegada = LlegadaEnCurso();
    const TResultadoAplicar r = h->AltaRecibida(conLlegada, remoto);
    if (r != TResultadoAplicar::Aplicado)
        return r;
    if (g)
        claves_.Anadida(*g, g->RowCount() - 2, alDia);
    return TResultadoAplicar::Aplicado;
}

void TAplicadorComandos::Difundir(const QString &mensaje)
{
    if (enlace_.SincronizacionActiva())
        enlace_.SincroEncolar(mensaje);
}

int TAplicadorComandos::FilaNombrada(const TStringGrid &g, const QString &clave, const QString &id,
                                     bool *porRenombre)
{
    if (porRenombre)
        *porRenombre = false;
    const int fila = FilaDeClave(g, clave);
    if (fila > 0 || RecortarBlancos(clave).isEmpty())
        return fila;
    // A change that names a key an edit has since changed here was made
    // before that edit reached its sender: it concerns the renamed
    // contact. The tombstone of the old key names the new one (also after
    // a restart); a slave's own renames the master has not ordered yet
    // count too.
    QStringList despues = enlace_.ClavesTrasRenombres(clave);
    if (!enlace_.Anfitrion().MasterMarcado())
        despues << enlace_.ClavesTrasEdicionesPropias(clave);
    for (const QString &k : std::as_const(despues))
        if (const int r = FilaDeClave(g, k); r > 0) {
            TrazaQSO(QStringLiteral("EDITRX"), id,
                     QStringLiteral("para %1, que una edicion aplicada aqui cambio a %2").arg(clave, k));
            if (porRenombre)
                *porRenombre = true;
            return r;
        }
    return -1;
}

TResultadoAplicar TAplicadorComandos::Eliminar(const QString &id, const TCamposLeidos &f, bool remoto)
{
    TAnfitrionComandos *h = AnfitrionComandos();
    TStringGrid *g = h ? h->RejillaLog() : nullptr;
    if (!g)
        return TResultadoAplicar::Aplicado;
    if (!Tiene(f, "ELIMINA")) {
        h->GuardarLogSegundoPlano();
        return TResultadoAplicar::Aplicado;
    }
    int r = EnteroDe(Campo(f, "ELIMINA"), 0);
    const QString claveOld = RecortarBlancos(Campo(f, "CLAVEOLD"));
    if (!claveOld.isEmpty()) {
        // The key names the contact; a row number of the sender's grid
        // would name another contact on a differently sorted log.
        const int f = FilaNombrada(*g, claveOld, id);
        r = f > 0 ? f : 0;
    }
    if (r < 1 || r >= g->RowCount() - 1) {
        TrazaQSO(QStringLiteral("DELRX"), id,
                 QStringLiteral("ELIMINAR rechazado: fila %1 fuera de rango | claveOld=%2 | filas=%3")
                     .arg(r)
                     .arg(claveOld)
                     .arg(g->RowCount() - 2));
        return TResultadoAplicar::Aplicado;
    }
    enlace_.Anfitrion().SetPanelEstado(4, QStringLiteral("QSO eliminado"));
    const QString clave = ClaveQSO(*g, r);
    enlace_.AnotarTumba(clave);
    DeleteRow(*g, r);
    TrazaQSO(QStringLiteral("DELRX"), id,
             QStringLiteral("ELIMINAR aplicado fila=%1 claveOld=%2").arg(r).arg(claveOld));
    // Another program's deletion goes to the other stations by the key of
    // the contact it deleted here, whether it named a key or a row.
    if (!remoto)
        Difundir(MensajeEliminar(r, clave));
    // A slave's deletion of a contact renamed here goes on to the other
    // slaves under the contact's key now, as it was applied.
    else if (!claveOld.isEmpty() && clave != claveOld && enlace_.Anfitrion().MasterMarcado())
        SetTextoReenvio(InsertarMsgId(MensajeEliminar(0, clave), id));
    if (g->RowCount() > 2)
        g->SetRow(g->RowCount() - 2);
    h->ActualizarEstadisticas();
    h->GuardarLogSegundoPlano();
    if (h->ConcursoVisible())
        h->RecontarConcursoTrasBorrar();
    return TResultadoAplicar::Aplicado;
}

TResultadoAplicar TAplicadorComandos::Editar(const QString &id, const TCamposLeidos &f, bool remoto)
{
    TAnfitrionComandos *h = AnfitrionComandos();
    TStringGrid *g = h ? h->RejillaLog() : nullptr;
    if (!g)
        return TResultadoAplicar::Aplicado;
    int r = EnteroDe(Campo(f, "ESTE"), 0);
    const QString claveOld = RecortarBlancos(Campo(f, "CLAVEOLD"));
    bool porRenombre = false;
    if (!claveOld.isEmpty()) {
        const int f = FilaNombrada(*g, claveOld, id, &porRenombre);
        r = f > 0 ? f : 0;
    }
    if (!Tiene(f, "ESTE") || r < 1 || r >= g->RowCount() - 1) {
        TrazaQSO(QStringLiteral("EDITRX"), id,
                 QStringLiteral("EDITAR rechazado: fila %1 fuera de rango | claveOld=%2 | filas=%3")
                     .arg(r)
                     .arg(claveOld)
                     .arg(g->RowCount() - 2));
        // Refused: acknowledged, and a master passes it on to nobody.
        return TResultadoAplicar::Rechazado;
    }
    // Found under the key a rename gave it: a field of the key that still
    // reads as in CLAVEOLD is one the sender did not change, and the rename
    // stands.
    const QStringList partes = PartesClave(claveOld);
    const QString modoRecibido = ModoRecibido(f);
    auto sinCambio = [&](const char *etiqueta) {
        if (!porRenombre || partes.size() != 5)
            return false;
        const QString e = QLatin1String(etiqueta);
        const QString v = e == QLatin1String("MODE") ? modoRecibido : Campo(f, etiqueta);
        const QString propia = ClaveDeCampos(e == QLatin1String("CALL") ? v : QString(),
                                             e == QLatin1String("QSO_DATE") ? FechaLog(v) : QString(),
                                             e == QLatin1String("TIME_ON") ? HoraLog(v) : QString(),
                                             e == QLatin1String("BAND") ? v : QString(),
                                             e == QLatin1String("MODE") ? v : QString());
        const int i = e == QLatin1String("CALL")       ? 0
                      : e == QLatin1String("QSO_DATE") ? 1
                      : e == QLatin1String("TIME_ON")  ? 2
                      : e == QLatin1String("BAND")     ? 3
                                                       : 4;
        return propia.split(QLatin1Char('|')).value(i) == partes[i];
    };
    auto lleva = [&](const char *etiqueta) {
        if (QLatin1String(etiqueta) == QLatin1String("MODE"))
            return !modoRecibido.isEmpty() && !sinCambio("MODE");
        return Tiene(f, etiqueta) && !sinCambio(etiqueta);
    };
    const GridRow filaAntes = g->RowCells(r);
    const QString indicativoAntes = MayusculasAscii(g->Cells(kColDistintivo, r).trimmed());
    const QString claveAntes = ClaveQSO(*g, r);
    const QString fecha = lleva("QSO_DATE") ? Campo(f, "QSO_DATE") : QString();
    const QString hora = lleva("TIME_ON") ? Campo(f, "TIME_ON") : QString();
    // Two rows of one key would be one contact twice for every station and
    // every merge: an edit that gives the contact another one's key is
    // refused.
    const QString claveNueva = ClaveDeCampos(lleva("CALL") ? Campo(f, "CALL") : g->Cells(kColDistintivo, r),
                                             lleva("QSO_DATE") ? FechaLog(fecha) : g->Cells(kColFecha, r),
                                             lleva("TIME_ON") ? HoraLog(hora) : g->Cells(kColUtc, r),
                                             lleva("BAND") ? Campo(f, "BAND") : g->Cells(kColBanda, r),
                                             lleva("MODE") ? modoRecibido : g->Cells(kColModo, r));
    if (const int otra = FilaDeClave(*g, claveNueva); otra > 0 && otra != r) {
        TrazaQSO(
            QStringLiteral("EDITRX"), id,
            QStringLiteral("EDITAR rechazado: la clave nueva %1 es la del QSO de la fila %2 | claveOld=%3")
                .arg(claveNueva)
                .arg(otra)
                .arg(claveAntes));
        enlace_.Anfitrion().SetPanelEstado(4,
                                           QStringLiteral("Edición recibida rechazada: ese QSO ya existe"));
        return TResultadoAplicar::Rechazado;
    }
    // Name and address belong to the station called: they go when the edit
    // changes the callsign, unless it carries them.
    if (lleva("CALL") && MayusculasAscii(Campo(f, "CALL").trimmed()) != indicativoAntes)
        for (int c = kColNombre; c <= kColPais; ++c)
            g->SetCell(c, r, QString());
    for (int c : ColumnasEditables()) {
        if (c == kColUtc || c == kColFecha || c == kColModo || c == kColFrecuencia)
            continue;
        const QByteArray etiqueta = EtiquetaDeColumna(c).toLatin1();
        if (lleva(etiqueta.constData()))
            g->SetCell(c, r, Campo(f, etiqueta.constData()));
    }
    if (Tiene(f, "FREQ")) {
        const QString mhz = FrecuenciaRecibida(Campo(f, "FREQ"));
        g->SetCell(kColFrecuencia, r, mhz);
    }
    if (Tiene(f, "GRIDSQUARE"))
        h->PonerDistanciaLocator(Campo(f, "GRIDSQUARE"));
    if (lleva("MODE"))
        g->SetCell(kColModo, r, modoRecibido);
    if (lleva("QSO_DATE"))
        g->SetCell(kColFecha, r, FechaLog(fecha).isEmpty() ? fecha : FechaLog(fecha));
    if (lleva("TIME_ON"))
        g->SetCell(kColUtc, r, HoraLog(hora).isEmpty() ? hora : HoraLog(hora));
    // Column 13 from the edit's date and time (now without them); an edit
    // that found a renamed contact keeps the contact's own.
    g->SetCell(kColUnix, r,
               porRenombre ? UnixEditado(QString(g->Cells(kColFecha, r)).remove(u'/'),
                                         QString(g->Cells(kColUtc, r)).remove(u':'))
                           : UnixEditado(Campo(f, "QSO_DATE"), Campo(f, "TIME_ON")));
    if (Tiene(f, "UNDIPLOM"))
        h->AnadirReferenciaEditor(Campo(f, "UNDIPLOM"));
    if (h->BandaPanel() != QLatin1String("11M") && h->DatosAutomaticosMarcados())
        h->DameDatosRemotos(r, g->Cells(kColNumeral, r));
    if (h->ConcursoVisible())
        h->RecalcularConcursoDesdeLog();
    const TContactoActual e = damedatos(g->Cells(kColDistintivo, r), g->Cells(kColBanda, r));
    g->SetCell(kColDxcc, r, e.Label22);
    g->SetCell(kColCont, r, e.Label5);
    g->SetCell(kColCq, r, e.Label4);
    g->SetCell(kColItu, r, e.Label3);
    h->ActualizarEstadisticas();
    TrazaQSO(QStringLiteral("EDITRX"), id,
             QStringLiteral("EDITAR aplicado fila=%1 call=%2 band=%3 mode=%4 freq=%5")
                 .arg(QString::number(r), g->Cells(kColDistintivo, r), g->Cells(kColBanda, r),
                      g->Cells(kColModo, r), g->Cells(kColFrecuencia, r)));
    // Only the master's own edits reach a slave confirmed; an edit applied
    // on a master, or another program's, waits for a master to take it.
    const bool master = enlace_.Anfitrion().MasterMarcado();
    const GridRow filaDespues = g->RowCells(r);
    const QList<int> columnas = ColumnasCambiadas(filaAntes, filaDespues);
    const qint64 contador =
        enlace_.SincroAnotarEdicion(claveOld.isEmpty() ? claveOld : claveAntes, r, remoto && !master,
                                    columnas, EnteroDe(Campo(f, "EDICION"), 0));
    h->GuardarLogSegundoPlano();
    if (!remoto) {
        Difundir(MensajeEditarDeFila(filaDespues, r, claveAntes, columnas));
    } else if (master) {
        // What the master applied goes on to every slave: the contact named
        // by the key it had here, the columns the edit changed here, and the
        // counter in the master's order; under the id it came with.
        const QString edicion =
            PrepararMensajeCola(MensajeEditarDeFila(filaDespues, r, claveAntes, columnas, contador));
        const QString msgid = RecortarBlancos(Campo(f, "MSGID"));
        SetTextoReenvio(msgid.isEmpty() ? edicion : InsertarMsgId(edicion, msgid));
    }
    return TResultadoAplicar::Aplicado;
}

TResultadoAplicar TAplicadorComandos::Diploma(const TCamposLeidos &f, TConexionEnlace *SocketOrigen)
{
    TAnfitrionComandos *h = AnfitrionComandos();
    const QString valor = Campo(f, "DIPLOMAS");
    if (!valor.isEmpty()) {
        QStringList nombres;
        for (const QString &p : valor.split(QLatin1Char('|'))) {
            const QString n = RecortarBlancos(p);
            if (!n.isEmpty())
                nombres << n;
        }
        OrdenarDiplomas(nombres);
        if (h)
            h->PonerDiplomasEditor(nombres);
        QString error;
        if (!GuardarDiplomas(nombres, &error))
            TrazaError(QStringLiteral("DIPLOMA recibido: no se pudo guardar diplomas.orv: ") + error);
        enlace_.Anfitrion().SetPanelEstado(4, QStringLiteral("Diplomas actualizados"));
        TTransporteEnlace *red = enlace_.Transporte();
        if (enlace_.Anfitrion().MasterMarcado() && red && red->ServidorActivo()) {
            const QByteArray bytes = TextoACable(MensajeDiploma(nombres));
            for (int i = 0; i < red->ConexionesServidor(); ++i) {
                TConexionEnlace *c = red->ConexionServidor(i);
                if (c && c != SocketOrigen && enlace_.EsclavoDeConfianza(c)) {
                    QString e;
                    c->Escribir(bytes, &e);
                }
            }
        }
    }
    if (h)
        h->GuardarLogSegundoPlano();
    return TResultadoAplicar::Aplicado;
}

TResultadoAplicar TAplicadorComandos::Desconectar()
{
    TAnfitrionComandos *h = AnfitrionComandos();
    if (h)
        h->DejarEnlace();
    enlace_.FSincroConectado = false;
    enlace_.FReintento.Desarmar();
    TAnfitrionEnlace &a = enlace_.Anfitrion();
    a.SetPanelEstado(4, QStringLiteral("El maestro ha cambiado de log. Desconectado."));
    TrazaQSO(QStringLiteral("ROL"), QStringLiteral("-"),
             QStringLiteral("DESCONECTAR recibido del maestro (cambio de log)"));
    a.AvisoBandeja(QStringLiteral("Aviso"),
                   QStringLiteral("El maestro ha cambiado de log. El esclavo se ha desconectado."), 2);
    a.SetPanelEstado(9, QString());
    if (h)
        h->GuardarLogSegundoPlano();
    return TResultadoAplicar::Aplicado;
}
