// The add-contact transaction of the main window: SpeedButton1Click for the
// operator's own contact, AltaContactoEntregado (and its FT8/FT4 form
// AltaQSODesdeFT8) for a contact handed over, and the option "Envía UDP
// (2334)".
#include "mainwindow/add_contact.h"

#include "logbooks/log_header.h"
#include "logbooks/log_header_station.h"
#include "logcore/added_journal.h"
#include "logcore/band_plan.h"
#include "logcore/book_lock.h"
#include "logcore/callsign_check.h"
#include "logcore/callsign_lookup.h"
#include "logcore/log_columns.h"
#include "logcore/log_save.h"
#include "logcore/number_parse.h"
#include "logcore/qso_key.h"
#include "mainwindow/entry_panel.h"
#include "mainwindow/log_save_watch.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/status_bar.h"
#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "platform/storable_text.h"
#include "platform/text_codec.h"
#include "services/reception_report.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTimer>

const char *const kTextoQsoAnadido = "QSO Añadido";
const char *const kTextoSinLibroAbierto = "No hay ningún libro de guardia abierto: abre o crea uno antes de "
                                          "añadir contactos. El QSO no se ha añadido.";

// ------------------------------------------------------------ plain parts

GuardiaAlta ComprobarGuardiasAlta(const TCamposAlta &c, uint32_t ahora, const QString &clave)
{
    if (c.FSincroResincronizando)
        return GuardiaAlta::Resincronizando;
    if (c.FAltaEnCurso)
        return GuardiaAlta::AltaEnCurso;
    if (!c.FProcesandoRemoto && c.FUltimaAltaTick != 0 && clave == c.FUltimaAltaClave) {
        const int32_t transcurrido = int32_t(ahora - c.FUltimaAltaTick);
        if (transcurrido >= 0 && transcurrido < 1500)
            return GuardiaAlta::DobleClic;
    }
    return GuardiaAlta::Aceptada;
}

QString TextoGuardiaAlta(GuardiaAlta g)
{
    switch (g) {
    case GuardiaAlta::Resincronizando:
        return QStringLiteral("alta ignorada: fusion de log en curso");
    case GuardiaAlta::AltaEnCurso:
        return QStringLiteral("alta ignorada: ya hay un alta en curso");
    case GuardiaAlta::DobleClic:
        return QStringLiteral("alta ignorada: doble clic (menos de 1,5 s)");
    case GuardiaAlta::Aceptada:
        break;
    }
    return {};
}

TNumeracionAlta NumerarAlta(const TStringGrid &grid)
{
    qint64 mayor = 0;
    for (int r = 1; r <= grid.RowCount() - 2; ++r) {
        bool ok = false;
        const qint64 n = grid.Cells(kColNumeral, r).trimmed().toLongLong(&ok);
        if (ok && n > mayor)
            mayor = n;
    }
    TNumeracionAlta t;
    t.numero = QString::number(mayor + 1).rightJustified(5, QLatin1Char('0'));
    t.serial = QString::number(mayor + 1).rightJustified(3, QLatin1Char('0'));
    t.progresivo = int(mayor + 2);
    return t;
}

bool ReporteAceptable(const QString &rst, const QString &modo)
{
    return rst.size() > 1 || modo == QLatin1String("ROS");
}

QString RellenarIntercambio(const QString &intercambio)
{
    if (intercambio.size() <= 2 && EsSoloDigitos(intercambio))
        return intercambio.rightJustified(3, QLatin1Char('0'));
    return intercambio;
}

// The hand-over's value when it brought one, else the panel's.
static QString Tomar(const TEntregaAlta *entrega, QString TEntregaAlta::*campo, const QString &panel)
{
    if (!entrega || (entrega->*campo).isEmpty())
        return panel;
    return entrega->*campo;
}

QString ClaveAlta(const TPanelAlta &panel, const TEntregaAlta *e)
{
    return ClaveDeCampos(
        Tomar(e, &TEntregaAlta::indicativo, panel.indicativo).remove(QLatin1Char(' ')),
        Tomar(e, &TEntregaAlta::fecha, panel.fechaHora.toString(QStringLiteral("yyyy/MM/dd"))),
        Tomar(e, &TEntregaAlta::hora, panel.fechaHora.toString(QStringLiteral("HH:mm"))),
        Tomar(e, &TEntregaAlta::banda, panel.banda), Tomar(e, &TEntregaAlta::modo, panel.modo));
}

TContacto ComponerContacto(const TPanelAlta &panel, const TNumeracionAlta &numeracion,
                           const TCamposConcurso &campos, const TEntregaAlta *entrega)
{
    const TEntregaAlta *e = entrega;
    TContacto c;
    c.indicativo = Tomar(e, &TEntregaAlta::indicativo, panel.indicativo);
    c.hora = Tomar(e, &TEntregaAlta::hora, panel.fechaHora.toString(QStringLiteral("HH:mm")));
    c.fecha = Tomar(e, &TEntregaAlta::fecha, panel.fechaHora.toString(QStringLiteral("yyyy/MM/dd")));
    c.banda = Tomar(e, &TEntregaAlta::banda, panel.banda);
    // A contact handed over without its band lies where its frequency says,
    // not on whatever band the panel shows.
    if (e && e->banda.trimmed().isEmpty()) {
        const QString deFrecuencia = NombreBandaDeTextoMhz(e->frecuencia);
        if (!deFrecuencia.isEmpty())
            c.banda = deFrecuencia;
    }
    c.modo = Tomar(e, &TEntregaAlta::modo, panel.modo);
    c.rstEnviado = Tomar(e, &TEntregaAlta::rstEnviado, panel.rstEnviado);
    c.rstRecibido = Tomar(e, &TEntregaAlta::rstRecibido, panel.rstRecibido);
    // An FT8/FT4 contact brings its own reports: one it has not got stays
    // empty, never the panel's phone default.
    if (e && EsModoFT(e->modo)) {
        c.rstEnviado = e->rstEnviado;
        c.rstRecibido = e->rstRecibido;
    }
    // Only the operator's own contact carries the exchange typed into the
    // panel; a contact from elsewhere never picks up a half-typed one.
    if (panel.intercambioActivo && (!e || e->conIntercambio)) {
        c.conIntercambio = true;
        c.intercambioRecibido = RellenarIntercambio(e ? e->intercambio : panel.intercambio);
        c.intercambioEnviado =
            campos.intercambio == QLatin1String("numeral") ? numeracion.serial : campos.intercambio;
    }
    c.operador = Tomar(e, &TEntregaAlta::operador, panel.operador);
    if (panel.deModosDigitales) {
        c.deModosDigitales = true;
        c.nombre = panel.modosDigitales.operador;
        c.ciudad = panel.modosDigitales.ciudad;
        c.pais = panel.modosDigitales.pais;
        c.locator = panel.modosDigitales.locator;
    }
    c.locator = Tomar(e, &TEntregaAlta::locator, c.locator);
    // A contact handed over brings its own comment; the permanent comment
    // fills the operator's own.
    if (e)
        c.comentario = e->comentario;
    else if (panel.permanente == QLatin1String("1"))
        c.comentario = panel.comentarioPermanente;
    QString frecuencia;
    if (IsDecimalText(panel.frecuencia))
        frecuencia = panel.frecuencia.trimmed().replace(QLatin1Char(','), QLatin1Char('.')).left(8);
    c.frecuencia = Tomar(e, &TEntregaAlta::frecuencia, frecuencia);
    // The panel's frequency serves a contact handed over without one only
    // when it lies in the contact's band: better none than another band's.
    if (e && e->frecuencia.isEmpty() && NombreBandaDeTextoMhz(c.frecuencia) != c.banda.trimmed())
        c.frecuencia.clear();
    return c;
}

// ------------------------------------------------------------ the handler

namespace
{

QString SiNo(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

// While a handed-over add runs, its refusal line is kept for the caller,
// and whether the contact itself was at fault.
struct TRechazoAlta {
    QString texto;
    bool porContenido = false;
};
static TRechazoAlta *g_rechazoAlta = nullptr;

void TrazaAlta(const QString &texto)
{
    if (g_rechazoAlta &&
        (texto.startsWith(QLatin1String("RECHAZO: ")) || texto.startsWith(QLatin1String("alta ignorada: "))))
        g_rechazoAlta->texto = texto;
    TrazaQSO(QStringLiteral("ALT"), QStringLiteral("-"), texto);
}

// A refused add shows the operator which field stopped it.
void MarcarCampo(QLineEdit *campo)
{
    PonerColorCampo(campo, Qt::red);
    campo->setFocus();
}

// The contact file is Windows-1252: a character it cannot hold would be
// stored as "?" without a word. A contact typed by the operator is refused
// with the column and the characters named (true). One handed over by
// another window, program or station is kept, since refusing it would lose
// the whole contact, and the loss is traced.
bool RechazoPorCaracteres(TForm1 *w, const GridRow &fila)
{
    for (int col = 0; col < fila.size(); ++col) {
        const QStringList perdidos = orv::Cp1252Unencodable(fila[col]);
        if (perdidos.isEmpty())
            continue;
        const QString campo = TitulosLog().value(col);
        const QString caracteres = orv::CharacterNames(perdidos);
        if (w->FAltaRemota) {
            TrazaAlta(QStringLiteral("AVISO: caracteres no guardables en %1 (%2); se guardan como ?")
                          .arg(campo, caracteres));
            continue;
        }
        TrazaAlta(QStringLiteral("RECHAZO: caracteres no guardables en %1 (%2); no se inserta")
                      .arg(campo, caracteres));
        orv::ShowWarning(orv::CaracteresNoGuardables(campo, fila[col], QStringLiteral("el log")) +
                             QStringLiteral(". Cámbialos y vuelve a añadir el QSO; no se ha añadido."),
                         w);
        return true;
    }
    return false;
}

// One step of the fan-out: a failure is recorded and the add goes on, so
// no service can take back a contact that is already in the log.
template <typename Fn> void Paso(const char *nombre, Fn fn)
{
    try {
        fn();
    } catch (const std::exception &e) {
        RegistrarError(e, QStringLiteral("SpeedButton1Click (%1)").arg(QLatin1String(nombre)));
    } catch (...) {
        RegistrarErrorActual(QStringLiteral("SpeedButton1Click (%1)").arg(QLatin1String(nombre)));
    }
}

} // namespace

void TForm1::SpeedButton1Click()
{
    Alta(nullptr);
}

TResultadoEntrega TForm1::AltaContactoEntregado(const TEntregaAlta &entrega)
{
    if (entrega.indicativo.trimmed().isEmpty())
        return {false, false, QStringLiteral("indicativo vacío")};
    FAltaRemota = true;
    TRechazoAlta rechazo;
    struct Vuelta {
        TForm1 *w;
        TRechazoAlta *antes;
        ~Vuelta()
        {
            w->FAltaRemota = false;
            g_rechazoAlta = antes;
        }
    } vuelta{this, g_rechazoAlta};
    g_rechazoAlta = &rechazo;
    TResultadoEntrega r = Alta(&entrega);
    if (!r.anadido) {
        r.motivo = rechazo.texto;
        r.porContenido = rechazo.porContenido;
    }
    return r;
}

bool TForm1::AltaQSODesdeFT8(const QString &Indicativo, const QString &Banda, const QString &Modo,
                             const QString &RstEnv, const QString &RstRec, const QString &Frec,
                             const QString &Fecha, const QString &Hora, const QString &Locator,
                             const QString &Comentario, TResultadoEntrega *detalle)
{
    TEntregaAlta e;
    e.indicativo = Indicativo;
    e.banda = Banda;
    e.modo = Modo;
    e.rstEnviado = RstEnv;
    e.rstRecibido = RstRec;
    e.frecuencia = Frec;
    e.fecha = Fecha;
    e.hora = Hora;
    e.locator = Locator;
    e.comentario = Comentario;
    const TResultadoEntrega r = AltaContactoEntregado(e);
    if (detalle)
        *detalle = r;
    return r.anadido;
}

TResultadoEntrega TForm1::Alta(const TEntregaAlta *entrega)
{
    const uint32_t llegada = entrega ? entrega->llegada : 0;
    const QString clave = ClaveAlta(PanelAlta(), entrega);
    const GuardiaAlta guardia = ComprobarGuardiasAlta(*this, llegada != 0 ? llegada : orv::TickMs(), clave);
    if (guardia != GuardiaAlta::Aceptada) {
        TrazaAlta(TextoGuardiaAlta(guardia));
        return {false, guardia == GuardiaAlta::DobleClic, TextoGuardiaAlta(guardia)};
    }
    // Without an open log book the contact would be saved nowhere.
    if (ArchivoLogActual.trimmed().isEmpty()) {
        TrazaAlta(QStringLiteral("RECHAZO: no hay libro abierto; no se inserta"));
        const QString texto = QString::fromUtf8(kTextoSinLibroAbierto);
        if (FAltaRemota)
            EstadoPanel(4, texto);
        else
            orv::ShowWarning(texto, this);
        return {false, false, QStringLiteral("RECHAZO: no hay libro abierto; no se inserta")};
    }

    FAltaEnCurso = true;
    bool filaCreada = false;
    struct Final {
        TForm1 *w;
        bool &creada;
        uint32_t llegada;
        const QString &clave;
        ~Final()
        {
            if (creada && !w->FProcesandoRemoto) {
                w->FUltimaAltaTick = llegada != 0 ? llegada : orv::TickMs();
                w->FUltimaAltaClave = clave;
            }
            w->FAltaEnCurso = false;
        }
    } final{this, filaCreada, llegada, clave};

    try {
        AltaEnCurso(entrega, filaCreada);
    } catch (const std::exception &e) {
        AppException(this, e);
    } catch (...) {
        AppExceptionActual(this);
    }
    return {filaCreada, false, QString()};
}

// A log book whose header names no station carries the placeholder
// callsign as its station or operator; no contact is logged under it.
static bool SinEstacion(const TForm1 *w, const QString &operador)
{
    return EsIndicativoProvisional(w->Label40->text()) || EsIndicativoProvisional(operador);
}

// The operator's own contact is checked in the panel, where a refused field
// is marked for correction.
bool TForm1::ValidarPanelAlta()
{
    if (SinEstacion(this, ComboBox3->currentText())) {
        TrazaAlta(QStringLiteral("RECHAZO: log sin indicativo de estación (%1); no se inserta")
                      .arg(IndicativoProvisional()));
        orv::ShowWarning(
            QStringLiteral("No se anota el QSO: este log no tiene el indicativo de la estación "
                           "(solo el provisional %1). Vuelve a abrirlo en «Abrir/Crear» y acepta "
                           "reconstruir su cabecera con los datos de «Información de la "
                           "Estación».")
                .arg(IndicativoProvisional()),
            this);
        return false;
    }
    if (!intercambio.isEmpty()) {
        if (Edit5->text().trimmed().isEmpty()) {
            MarcarCampo(Edit5);
            TrazaAlta(QStringLiteral("RECHAZO: intercambio activo (%1) y Edit5 vacío; no se inserta")
                          .arg(intercambio));
            return false;
        }
        const QString relleno = RellenarIntercambio(Edit5->text());
        if (relleno != Edit5->text())
            Edit5->setText(relleno);
    }
    if (Edit1->text().trimmed().isEmpty()) {
        MarcarCampo(Edit1);
        TrazaAlta(QStringLiteral("RECHAZO: indicativo vacío; no se inserta"));
        return false;
    }
    Edit1->setText(QString(Edit1->text()).remove(QLatin1Char(' ')));
    if (const QString motivo = MotivoIndicativoNoValido(Edit1->text()); !motivo.isEmpty()) {
        MarcarCampo(Edit1);
        TrazaAlta(QStringLiteral("RECHAZO: %1; no se inserta").arg(motivo));
        orv::ShowWarning(QStringLiteral("No se añade el QSO: ") + motivo + QLatin1Char('.'), this);
        return false;
    }
    const QString modoPanel = ComboBox2->currentText();
    const struct {
        QLineEdit *campo;
        const char *nombre, *que;
    } reportes[] = {{Edit2, "Edit2", "recibido"}, {Edit3, "Edit3", "enviado"}};
    for (const auto &r : reportes) {
        if (!ReporteAceptable(r.campo->text(), modoPanel)) {
            MarcarCampo(r.campo);
            TrazaAlta(QStringLiteral("RECHAZO: RST %1 vacío o corto (%2=\"%3\", modo=%4); no se inserta")
                          .arg(QLatin1String(r.que), QLatin1String(r.nombre), r.campo->text(), modoPanel));
            return false;
        }
    }
    const QString fecha = MaskEdit2->text(), hora = MaskEdit1->text();
    if (const TFalloFechaHora f = FalloFechaHora(fecha, hora, FechaHoraPanel); !f.motivo.isEmpty()) {
        if (f.hora)
            MarcarCampo(MaskEdit1);
        if (f.fecha)
            MarcarCampo(MaskEdit2);
        TrazaAlta(QStringLiteral("RECHAZO: fecha u hora no válida (fecha=\"%1\", hora=\"%2\"); no se inserta")
                      .arg(fecha, hora));
        orv::ShowWarning(QStringLiteral("No se añade el QSO: ") + f.motivo + QLatin1Char('.'), this);
        return false;
    }
    return true;
}

TPanelAlta TForm1::PanelAlta() const
{
    TPanelAlta panel;
    panel.indicativo = Edit1->text();
    panel.rstRecibido = Edit2->text();
    panel.rstEnviado = Edit3->text();
    panel.frecuencia = Edit4->text();
    panel.intercambio = Edit5->text();
    panel.intercambioActivo = Edit5->isEnabled();
    panel.banda = ComboBox1->currentText();
    panel.modo = ComboBox2->currentText();
    panel.operador = ComboBox3->currentText();
    panel.fechaHora = FechaHoraPanel(MaskEdit2->text(), MaskEdit1->text()).value_or(QDateTime());
    panel.deModosDigitales = esmgm == 1;
    if (panel.deModosDigitales)
        panel.modosDigitales = ::Servicios().ContactoModosDigitales();
    panel.permanente = Permanente;
    panel.comentarioPermanente = ComentarioPermanente;
    return panel;
}

// A contact from elsewhere is checked as it came: there is no field of the
// operator's to mark, so the refusal is traced and shown in the status bar.
static bool ValidarEntrega(TForm1 *w, const TContacto &c)
{
    QString motivo;
    if (SinEstacion(w, c.operador))
        motivo = QStringLiteral("el log no tiene indicativo de estación (%1)").arg(IndicativoProvisional());
    else if (c.indicativo.isEmpty())
        motivo = QStringLiteral("indicativo vacío");
    else if (const QString m = MotivoIndicativoNoValido(c.indicativo); !m.isEmpty())
        motivo = m;
    else if (!ReporteAceptable(c.rstRecibido, c.modo) || !ReporteAceptable(c.rstEnviado, c.modo))
        motivo = QStringLiteral("RST vacío o corto (enviado=\"%1\", recibido=\"%2\", modo=%3)")
                     .arg(c.rstEnviado, c.rstRecibido, c.modo);
    else if (!FechaHoraPanel(c.fecha, c.hora))
        motivo = QStringLiteral("fecha u hora no válida (fecha=\"%1\", hora=\"%2\")").arg(c.fecha, c.hora);
    if (motivo.isEmpty())
        return true;
    if (g_rechazoAlta)
        g_rechazoAlta->porContenido = !SinEstacion(w, c.operador);
    TrazaAlta(QStringLiteral("RECHAZO: %1; no se inserta").arg(motivo));
    w->EstadoPanel(4, QStringLiteral("QSO de %1 no añadido: %2").arg(c.indicativo, motivo));
    return false;
}

// The book open here was taken by another program meanwhile: a contact
// added now would never reach its file, so it is not added, and nothing
// says it was.
static bool RechazoPorLibroPerdido(TForm1 *w, const QString &indicativo)
{
    const QString libro = w->ArchivoLogActual;
    if (libro.trimmed().isEmpty() || !LibroPerdidoAqui(libro))
        return false;
    TrazaAlta(QStringLiteral("RECHAZO: otro programa tiene el log %1; no se inserta")
                  .arg(QFileInfo(libro).fileName()));
    AvisarLibroPerdido(*w);
    w->Label39->setVisible(false);
    w->EstadoPanel(4, QStringLiteral("QSO de %1 no añadido: el log %2 lo tiene otro programa")
                          .arg(indicativo, QFileInfo(libro).completeBaseName()));
    return true;
}

void TForm1::AltaEnCurso(const TEntregaAlta *entrega, bool &filaCreada)
{
    if (entrega)
        TrazaAlta(QStringLiteral("inicio alta call=%1 banda=%2 modo=%3 freq=%4 rstE=%5 rstR=%6 remota=%7")
                      .arg(entrega->indicativo, entrega->banda, entrega->modo, entrega->frecuencia,
                           entrega->rstEnviado, entrega->rstRecibido, SiNo(FAltaRemota)));
    else
        TrazaAlta(QStringLiteral("inicio alta call=%1 banda=%2 modo=%3 freq=%4 rstE=%5 rstR=%6 remota=%7 "
                                 "intercambio=%8 edit5=%9")
                      .arg(Edit1->text().trimmed(), ComboBox1->currentText(), ComboBox2->currentText(),
                           Edit4->text(), Edit3->text(), Edit2->text(), SiNo(FAltaRemota), intercambio,
                           Edit5->text()));
    if (!entrega && !ValidarPanelAlta())
        return;

    TStringGrid &g = StringGrid1;
    if (g.ColCount() < kLogColumns)
        g.SetColCount(kLogColumns);
    if (g.RowCount() < 2)
        g.SetRowCount(2);
    const int r = g.RowCount() - 1;
    const TNumeracionAlta numeracion = NumerarAlta(g);
    const TPanelAlta panel = PanelAlta();
    TContacto c = ComponerContacto(panel, numeracion, *this, entrega);
    c.indicativo.remove(QLatin1Char(' '));
    if (entrega && !ValidarEntrega(this, c))
        return;
    // The entity is the logged callsign's own, looked up now on the band the
    // row gets (the CB divisions on "11M"): the "Contacto Actual" labels
    // follow whatever log row was clicked last.
    const TContactoActual entidad = ::damedatos(c.indicativo, c.banda);
    c.dxcc = entidad.Label22;
    c.continente = entidad.Label5;
    c.cq = entidad.Label4;
    c.itu = entidad.Label3;

    const GridRow fila = FilaDeContacto(g.RowCells(r), c, numeracion.numero, UnixDe(panel.fechaHora));
    if (RechazoPorCaracteres(this, fila) || RechazoPorLibroPerdido(this, c.indicativo))
        return;
    g.SetRowCells(r, fila);
    progresivo = numeracion.progresivo;

    // The new entry row comes before anything leaves the station: from here
    // on the contact is in the log whatever a service does.
    g.SetRowCount(g.RowCount() + 1);
    g.SetCell(kColNumeral, g.RowCount() - 1, QStringLiteral(">>"));
    g.SetRow(g.RowCount() - 2);
    filaCreada = true;
    TrazaAlta(
        QStringLiteral("OK fila=%1 call=%2 band=%3 mode=%4 freq=%5 rstE=%6 rstR=%7 | remota=%8 total=%9")
            .arg(QString::number(r), g.Cells(kColDistintivo, r), g.Cells(kColBanda, r), g.Cells(kColModo, r),
                 g.Cells(kColFrecuencia, r), g.Cells(kColRstE, r), g.Cells(kColRstR, r), SiNo(FAltaRemota),
                 QString::number(g.RowCount() - 2)));

    FanOutAlta(r, c);
}

// The add's own notes in status panel 4 (the contact logged, Nimbalog
// offline or done) give way to the station link's "Buzón lleno": while the
// outbox is full new contacts no longer reach the other stations, and the
// operator must see that rather than a routine note.
static void NotaAlta(TForm1 *w, const QString &texto)
{
    if (!Servicios().BuzonLleno())
        w->EstadoPanel(4, texto);
}

void TForm1::FanOutAlta(int r, const TContacto &c)
{
    TServiciosPrograma &serv = Servicios();
    TStringGrid &g = StringGrid1;

    Paso("sincro", [&] {
        if (!Sincronizar1->menuAction()->isChecked() || FProcesandoRemoto)
            return;
        const QString mensaje = MensajeSincroAlta(c);
        TrazaQSO(QStringLiteral("MSG"), QStringLiteral("-"),
                 QStringLiteral("construido desde fila %1 call=%2 band=%3 mode=%4 freq=%5 (combos: %6/%7/%8)")
                     .arg(QString::number(r), g.Cells(kColDistintivo, r), g.Cells(kColBanda, r),
                          g.Cells(kColModo, r), g.Cells(kColFrecuencia, r), ComboBox1->currentText(),
                          ComboBox2->currentText(), Edit4->text()));
        serv.SincroEncolar(mensaje);
    });
    Paso("UDP", [&] {
        if (!IdUDPClient1.Activo())
            return;
        QString error;
        if (!IdUDPClient1.Enviar(DatagramaUdpAlta(c), &error))
            TrazaAlta(QStringLiteral("UDP %1: envío fallido (%2)").arg(IdUDPClient1.Puerto()).arg(error));
    });
    Paso("Nimbalog", [&] {
        if (!serv.IsInternetConnected()) {
            NotaAlta(this, QStringLiteral("Nimbalog: comprueba tu conexión"));
            return;
        }
        if (!EnviarNimbalog1->isChecked())
            return;
        TEnvioNimbalog e;
        e.indicativo = c.indicativo;
        e.banda = c.banda;
        e.modo = c.modo;
        e.fecha = QString(c.fecha).replace(QLatin1Char('/'), QLatin1Char('-'));
        e.hora = c.hora;
        e.senal = c.RstEnviadoFila();
        e.referencia = c.comentario;
        QPointer<TForm1> ventana(this);
        const QString mensajeNimbalog = c.indicativo;
        e.alExito = [ventana, mensajeNimbalog] {
            if (ventana)
                NotaAlta(ventana, QStringLiteral("Añadido al Nimbalog (%1)").arg(mensajeNimbalog));
        };
        e.alError = [ventana](const QString &error) {
            if (ventana)
                ventana->EstadoPanel(4, QStringLiteral("Nimbalog: ") + error);
        };
        serv.EnviarQSONimbalog(e);
    });
    // A contact logged again is no longer deleted wherever it is added,
    // from another station too: a tombstone left behind would have the
    // next merge delete it again.
    Paso("tumba", [&] { serv.QuitarTumbaFila(r); });
    Paso("estadisticas", [&] { ActualizarEstadisticas(); });
    // The contact is in the book's journal before its save is asked for:
    // a stop before the book reaches the disk (a full disk retried every
    // 2 s, a kill) loses it not, the next open puts it back.
    QString sinDiario;
    Paso("guardado", [&] {
        if (!AnotarAltaEnDiario(ArchivoLogActual, g.RowCells(r), &sinDiario) && sinDiario.isEmpty())
            sinDiario = QStringLiteral("error desconocido");
        if (!sinDiario.isEmpty()) {
            TrazaAlta(QStringLiteral("diario de altas no escrito (%1): el QSO solo está en memoria hasta que "
                                     "se guarde el log")
                          .arg(sinDiario));
            // Noted before the save is asked for: the watch hears of that
            // save's end after this.
            AvisarAltaSoloEnMemoria(*this, g.Cells(kColDistintivo, r), sinDiario);
        }
        Libro.GuardarEnSegundoPlano();
    });
    Paso("eQSL", [&] {
        const bool activado = EnviareQSL1->isChecked();
        const bool esclavo = serv.EsEsclavo();
        TrazaEQSLRutina(QStringLiteral("Tras alta: activado=%1 banda=%2 clienteActivo=%3 fila=%4")
                            .arg(SiNo(activado), c.banda, SiNo(esclavo), QString::number(r)));
        if (activado && c.banda != QLatin1String("11M") && !esclavo)
            serv.EnviarleeQSL1Proc(r);
    });
    Paso("DX cluster",
         [&] { serv.EnviarSpotDxCluster(EnviaralDXClster1->isChecked(), c.banda, c.indicativo); });
    Paso("columnas", [&] {
        if (g.RowCount() != 3)
            return;
        for (int col = 0; col < g.ColCount(); ++col)
            AutoSizeCol(g, col);
        g.SetColWidths(kColUnix, 0);
    });
    Paso("reporte", [&] {
        if (!serv.ModosDigitalesExiste() || !serv.ModosDigitalesMostrandose())
            return;
        QString propio = ComboBox3->currentText();
        if (propio.isEmpty())
            propio = IndicativoEstacion();
        if (!serv.ReporteRecepcionActivado())
            return;
        const TReporteAlta rep =
            ReporteDeContacto(c, propio, leekey(RutaConfig(), QStringLiteral("Locator")),
                              leekey(RutaConfig(), QStringLiteral("Antena")), GetAppVersion());
        ReportarEstacionOida(rep.remota, rep.local, 1);
    });
    Paso("concurso", [&] {
        if (FAltaRemota || !serv.ConcursoVisible())
            return;
        Edit5->clear();
        if (!intercambio.isEmpty())
            ColorNormalCampo(Edit5);
    });
    Paso("orden", [&] {
        for (QComboBox *combo : {ComboBox4, ComboBox5})
            combo->setEnabled(g.RowCount() > 3);
    });
    Paso("panel", [&] {
        if (!FAltaRemota) {
            Edit1->clear();
            Edit1->setFocus();
        }
        // A time or date marked by an earlier refusal made this contact.
        ColorNormalCampo(MaskEdit1);
        ColorNormalCampo(MaskEdit2);
        // Not said while a contact is on no disk at all: the label says
        // that instead, until a write holds it.
        if (MostrarAltasSoloEnMemoria(*this, sinDiario))
            return;
        Label39->setText(QString::fromUtf8(kTextoQsoAnadido));
        QPalette p = Label39->palette();
        p.setColor(QPalette::WindowText, QColor(128, 255, 128));
        Label39->setPalette(p);
        Label39->setVisible(true);
        Timer2->start();
    });
    const int ultima = g.RowCount() - 2;
    Paso("datos remotos", [&] {
        if (g.Cells(kColBanda, ultima) == QLatin1String("11M")) {
            TrazaRutina(QStringLiteral("AutoDatos: no lanzado, banda 11M"));
            return;
        }
        const bool ham = DatosdeQRZcom1->isChecked(), qrz = DatosdeQRZcom2->isChecked();
        if (!ham && !qrz) {
            TrazaRutina(QStringLiteral("AutoDatos: no lanzado, casillas Adicional desmarcadas"));
            return;
        }
        const QString id = g.Cells(kColNumeral, ultima);
        TrazaRutina(
            QStringLiteral("AutoDatos: lanzado fila=%1 id=%2 call=%3 checkQRZ=%4 checkHam=%5 FQRZOn=%6 "
                           "FHamOn=%7")
                .arg(QString::number(ultima), id, g.Cells(kColDistintivo, ultima), SiNo(qrz), SiNo(ham),
                     SiNo(FQRZOn), SiNo(FHamQTHOn)));
        serv.DameDatosRemotos(ultima, id);
    });
    Paso("estado", [&] {
        // Said over any routine note: until the book is on disk, this
        // contact is in memory alone.
        if (!MostrarAltasSoloEnMemoria(*this, sinDiario))
            NotaAlta(this, QStringLiteral("QSO: ") + g.Cells(kColDistintivo, ultima));
    });
    Paso("recuento", [&] {
        if (!serv.ConcursoVisible())
            return;
        if (esmgm == 1 && serv.ModosDigitalesExiste())
            serv.VaciarContactoModosDigitales();
        serv.RecalcularConcursoDesdeLog();
        // Written after the recount, so the header keeps the score with
        // this contact in it.
        serv.GuardarTablaConcurso();
    });
    Paso("modos digitales", [&] {
        if (serv.ModosDigitalesExiste() && serv.ModosDigitalesMostrandose())
            serv.VaciarContactoModosDigitales();
    });
}

void TForm1::EnvaUDP23341Click()
{
    if (EnvaUDP23341->isChecked() && IdUDPClient1.Activar()) {
        EstadoPanel(6, QStringLiteral("UDP: ON"));
        return;
    }
    IdUDPClient1.Desactivar();
    EnvaUDP23341->setChecked(false);
    EstadoPanel(6, QStringLiteral("UDP: OFF"));
}
