// The decode list of the FT8/FT4 window: the marks and their scope, the
// entity lookups through their caches, the worked-before index over the
// main log grid, watched stations, the intake of every decode pass, the
// message slots, and what a click on a row does.
#include "ft8window/ft8_host.h"
#include "ft8window/ft8_lista_dibujo.h"
#include "ft8window/ft8_widgets.h"
#include "ft8window/ft8_window.h"
#include "platform/clock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include <cmath>
#include <unordered_set>

namespace
{

// The common form for comparing calls and for cache keys: surrounding blanks go and letters become
// capitals, so the same call typed in small letters shares one cache line.
QString Clave(const QString &t)
{
    return t.trimmed().toUpper();
}

// A decode line cut into its four fields; false for a line to skip, with
// *ilegible set when the line was not empty but could not be read.
bool PartirLinea(QString linea, QStringList &f, bool *ilegible)
{
    *ilegible = false;
    // Text with CRLF line ends would otherwise leave a carriage return at the end of the message
    // field, and comparisons by text would miss.
    linea.remove(QLatin1Char('\r'));
    if (linea.trimmed().isEmpty())
        return false;
    f = linea.split(QLatin1Char('\t'));
    // The SNR and the frequency must read as numbers; NAN as the fallback tells a failed read from
    // a real 0. The dt field is not tested here, since ProcesarPasada reads it with a fallback of
    // 0. Fields beyond the fourth are ignored.
    if (f.size() < 4 || std::isnan(LeerNumero(f[0], NAN)) || std::isnan(LeerNumero(f[2], NAN))) {
        *ilegible = true;
        return false;
    }
    return true;
}

} // namespace

// ------------------------------------------------------------------ marks

TOpcionesMarcas TForm59::OpcionesMarcas() const
{
    // Read from the check boxes on every call, so there is no stored copy to keep in step with
    // them.
    TOpcionesMarcas o;
    o.dxcc = CheckMarcarDXCC->isChecked();
    o.pais = CheckMarcarPais->isChecked();
    o.continente = CheckMarcarContinente->isChecked();
    o.soloBanda = CheckMarcarBanda->isChecked();
    o.soloModo = CheckMarcarModo->isChecked();
    return o;
}

bool TForm59::MarcaPendiente(int fila, int subItem) const
{
    // The leading :: is needed: inside the class the bare name finds this method and hides the
    // free function. A row out of range is passed on as a null pointer.
    return ::MarcaPendiente(ModeloLista->Fila(fila), subItem, OpcionesMarcas());
}

bool TForm59::FilaPendiente(int fila) const
{
    return ::FilaPendiente(ModeloLista->Fila(fila), OpcionesMarcas());
}

void TForm59::AplicarMarcasChecks()
{
    // Every row keeps the bits of all four scopes: a repaint is enough.
    ListView1->viewport()->update();
}

void TForm59::ButtonLimpiarRXClick()
{
    VaciarListaRX();
}

// The three resets belong together. FItemSeleccionado would point at a row that is gone, and a
// stale FFilasMedidas would make AjustarColumnasLista skip new rows and keep the old widths.
void TForm59::VaciarListaRX()
{
    ModeloLista->Vaciar();
    FItemSeleccionado = -1;
    FFilasMedidas = 0;
}

// ---------------------------------------------------------------- lookups

QString TForm59::PaisCacheado(const QString &indicativo)
{
    const QString k = Clave(indicativo);
    if (k.isEmpty() || !PaisDeIndicativo)
        return QString();
    // The key is already trimmed and in capitals when it reaches the lambda. An unresolved hash
    // gives an empty name without asking either lookup; a CB call goes to the CB lookup when one
    // is set and otherwise falls through to the general one.
    return FPaises.Buscar(k, [this](const QString &c) {
        if (EsHashSinResolver(c))
            return QString();
        if (EsIndicativoCB(c) && PaisCBDeIndicativo)
            return PaisCBDeIndicativo(c);
        return PaisDeIndicativo(c);
    });
}

QString TForm59::DxccCacheado(const QString &indicativo)
{
    // Unlike PaisCacheado, hashes and CB calls are settled before the cache, so they take no line
    // in FDxcc, and CB calls get an answer even when DxccDeIndicativo is not set.
    const QString k = Clave(indicativo);
    if (k.isEmpty() || EsHashSinResolver(k))
        return QString();
    if (EsIndicativoCB(k))
        return DxccCB(k);
    return DxccDeIndicativo ? FDxcc.Buscar(k, DxccDeIndicativo) : QString();
}

QString TForm59::ContinenteCacheado(const QString &indicativo)
{
    const QString k = Clave(indicativo);
    if (k.isEmpty() || !ContinenteDeIndicativo)
        return QString();
    return FContinentes.Buscar(k, ContinenteDeIndicativo);
}

QString TForm59::BandaActual() const
{
    // With no band chosen the result is empty, which the index takes as any band: the band bits of
    // a decode then come out equal to the global ones. An item that starts with "11M-B" gives
    // "11M".
    if (!ComboBoxBanda || ComboBoxBanda->currentIndex() < 0)
        return QString();
    // The band's name is the first word of the item.
    return BandaDeIndice(ComboBoxBanda->currentText().trimmed().section(QLatin1Char(' '), 0, 0));
}

QString TForm59::ModoActual() const
{
    // Never empty: a missing combo box, no selection or any index other than 1 counts as FT8, so
    // mode queries are always narrowed to one mode.
    return ComboBoxModo && ComboBoxModo->currentIndex() == 1 ? QStringLiteral("FT4") : QStringLiteral("FT8");
}

// ------------------------------------------------------ worked-before index

void TForm59::AsegurarTrabajados()
{
    const TAnfitrionFT8 *host = AnfitrionFT8();
    if (!host)
        return;
    // Either a different row count or a different revision makes the index stale. When both match,
    // this costs two reads, so it can run before every query.
    if (host->FilasRejilla() != FDXCCBandaRows || host->RevisionRejilla() != FRevisionTrabajados)
        ReconstruirTrabajados();
}

void TForm59::ReconstruirTrabajados()
{
    const TAnfitrionFT8 *host = AnfitrionFT8();
    if (!host)
        return;
    // The count is read once, so the index and the stamp stored below describe the same number of
    // rows. Both stamps must be updated here, or AsegurarTrabajados would rebuild on each query.
    const int filas = host->FilasRejilla();
    FTrabajados.Reconstruir(filas, [host](int col, int fila) { return host->CeldaRejilla(col, fila); });
    FDXCCBandaRows = filas;
    FRevisionTrabajados = host->RevisionRejilla();
}

bool TForm59::DxccTrabajado(const QString &v, const QString &banda, const QString &modo)
{
    // A blank value is answered before AsegurarTrabajados, so it never sets off a rebuild of the
    // index. The two queries below do the same.
    if (v.trimmed().isEmpty())
        return false;
    AsegurarTrabajados();
    return FTrabajados.DxccTrabajado(v, banda, modo);
}

bool TForm59::ContinenteTrabajado(const QString &v, const QString &banda, const QString &modo)
{
    if (v.trimmed().isEmpty())
        return false;
    AsegurarTrabajados();
    return FTrabajados.ContinenteTrabajado(v, banda, modo);
}

bool TForm59::IndicativoTrabajado(const QString &v, const QString &banda, const QString &modo)
{
    if (v.trimmed().isEmpty())
        return false;
    AsegurarTrabajados();
    return FTrabajados.IndicativoTrabajado(v, banda, modo);
}

// ------------------------------------------------------ reading the rows

bool TForm59::EsMensajeEntreOtros(int fila) const
{
    // True only when one station calls another and neither is us. Each test drops one case: no
    // such row, an empty message or a CQ, our call anywhere in the text, no readable sender, and a
    // first word that does not look like an addressee.
    const TFilaRX *f = ModeloLista->Fila(fila);
    if (!f)
        return false;
    const QString mensaje = f->Mensaje().trimmed();
    if (mensaje.isEmpty() || EsCQ(mensaje))
        return false;
    const QString mi = Clave(EditMiCall->text());
    // Without our own call there is no telling whether the message concerns us, so the answer is
    // false.
    if (mi.isEmpty() || ContieneIndicativo(mensaje, mi))
        return false;
    const QString emisor = IndicativoEmisor(mensaje);
    if (emisor.isEmpty() || emisor.compare(mi, Qt::CaseInsensitive) == 0)
        return false;
    const QString destino = PrimeraPalabra(mensaje);
    if (destino.isEmpty() || destino.compare(mi, Qt::CaseInsensitive) == 0 || !PareceDestinatario(destino))
        return false;
    return emisor.compare(destino, Qt::CaseInsensitive) != 0;
}

bool TForm59::EsMensajePropio(const QString &mensaje) const
{
    // Tells our own transmission heard back from a real decode by comparing it with the message
    // slots, both as received and normalized, since a slot may match in only one of these forms.
    // Empty slots are passed over, so they can match nothing.
    const QString m = Clave(mensaje);
    if (m.isEmpty())
        return false;
    const QString normal = NormalizarMensaje(m).toUpper();
    for (const QString &t : FMensajes) {
        const QString propio = Clave(t);
        if (!propio.isEmpty() && (propio == m || propio == normal))
            return true;
    }
    return false;
}

int TForm59::FrecuenciaDialInforme() const
{
    // The dial comes from the rig or the band table, which the rig part
    // brings; until then only a dial the rig reported counts.
    return FUltimaFrecuenciaCAT > 0 ? FUltimaFrecuenciaCAT : 0;
}

// -------------------------------------------------------- watched stations

bool TForm59::EsVigilada(const QString &indicativo) const
{
    const QString k = Clave(indicativo);
    return !k.isEmpty() && FVigiladas.contains(k, Qt::CaseInsensitive);
}

void TForm59::AlternarVigilada(const QString &indicativo)
{
    const QString k = Clave(indicativo);
    if (k.isEmpty())
        return;
    // Decided before the list changes, because the same value then tells MarcarVigiladaEnLista
    // whether to set or clear the bit in the rows already shown.
    const bool anadida = !FVigiladas.contains(k, Qt::CaseInsensitive);
    if (anadida) {
        FVigiladas << k;
        FVigiladas.sort(Qt::CaseInsensitive);
    } else {
        FVigiladas.removeAll(k);
    }
    MarcarVigiladaEnLista(k, anadida);
    ListView1->viewport()->update();
}

void TForm59::QuitarVigilada(const QString &indicativo)
{
    const QString k = Clave(indicativo);
    if (!FVigiladas.contains(k, Qt::CaseInsensitive))
        return;
    FVigiladas.removeAll(k);
    MarcarVigiladaEnLista(k, false);
    ListView1->viewport()->update();
}

void TForm59::MarcarVigiladaEnLista(const QString &indicativo, bool on)
{
    const auto &filas = ModeloLista->Filas();
    for (int i = 0; i < int(filas.size()); ++i) {
        // A negative value stands for a row without flags, and changing single bits of it would be
        // meaningless, so such rows are left alone.
        const qint64 f = filas[i].flags;
        if (f < 0 || IndicativoEmisor(filas[i].Mensaje()).compare(indicativo, Qt::CaseInsensitive) != 0)
            continue;
        // Only the watched bit changes and the worked bits stay: 0x201000 becomes 0x301000 when
        // set, and returns to 0x201000 when cleared.
        ModeloLista->PonerFlags(i, on ? (f | kBitVigilada) : (f & ~qint64(kBitVigilada)));
    }
}

// Writes a line to the QSO panel when a watched station calls CQ, and returns true only if it did.
// Both decode passes and a right click on a row can ask for the same CQ, hence the repeat test.
bool TForm59::AvisoVigiladaCQ(const QString &indicativo, const QString &mensaje, const QString &snrTexto,
                              const QDateTime &hora)
{
    const QString k = Clave(indicativo);
    if (k.isEmpty() || !EsVigilada(k) || !EsCQ(mensaje))
        return false;
    // One second of tolerance is needed because HoraDeFila knows whole seconds only. An FT4 slot
    // that starts at 12:00:07.500 comes back from its row as 12:00:07, 500 ms apart, and still
    // counts as the same slot; the next one, 7500 ms later, is announced again.
    if (k.compare(FVigiladaCQCall, Qt::CaseInsensitive) == 0 && FVigiladaCQHora.isValid() &&
        std::llabs(FVigiladaCQHora.msecsTo(hora)) < 1000)
        return false;
    AnadirLineaQSO(QStringLiteral("RX > ") + NormalizarMensaje(mensaje) + QStringLiteral("  \u2022\u2022"),
                   TextoSNR(snrTexto), QColor(0, 160, 255), hora, QColor(0, 200, 0));
    FVigiladaCQCall = k;
    FVigiladaCQHora = hora;
    return true;
}

QDateTime TForm59::HoraDeFila(int fila) const
{
    // Reads two digits at a given place of "hh:nn:ss". A missing row or an unreadable part counts
    // as 0.
    const TFilaRX *f = ModeloLista->Fila(fila);
    auto parte = [&](int desde) {
        bool ok = false;
        const int v = f ? f->hora.mid(desde, 2).toInt(&ok) : 0;
        return ok ? v : 0;
    };
    const QDateTime ahora = AhoraUTC();
    // The row holds no date, so today's UTC date is used. "14:30:15" gives 50400 + 1800 + 15 =
    // 52215 seconds after midnight.
    return QDateTime(ahora.date(), QTime(0, 0), Qt::UTC).addSecs(parte(0) * 3600 + parte(3) * 60 + parte(6));
}

// ------------------------------------------------------------ the intake

void TForm59::MostrarDecodes(const QString &Texto, const QDateTime &InicioUTC, double Offset)
{
    // The normal pass: Offset is taken off each dt, and the steps that belong to the first
    // decoding of a slot are run.
    ProcesarPasada(Texto, InicioUTC, Offset, false, 0);
}

void TForm59::FusionarDecodesExtra(const QString &Texto, const QDateTime &InicioUTC, uint32_t Ms)
{
    // Blank text returns before the deep pass, so it leaves no log line and does not touch the
    // view.
    if (Texto.trimmed().isEmpty())
        return;
    ProcesarPasada(Texto, InicioUTC, 0, true, Ms);
}

// The single path for both passes. Each line is cut, our own signals are dropped, the report is
// queued, the entity and worked state are looked up, and the row is collected; replies and QSO
// lines follow. Only after the loop do the rows enter the model, and then the pending choice of
// station, scrolling and column widths are dealt with. With profunda set, messages already listed
// are skipped and the waterfall marks, reply handling and pending choice are left out.
void TForm59::ProcesarPasada(const QString &Texto, const QDateTime &InicioUTC, double Offset, bool profunda,
                             uint32_t Ms)
{
    const QString miCall = Clave(EditMiCall->text());
    const QString dx = EditDX->text().trimmed();
    // This text is also what ties rows to their slot: the deep pass finds the rows already listed
    // by comparing it.
    const QString hora = InicioUTC.toString(QStringLiteral("HH:mm:ss"));
    const QString banda = BandaActual();
    const QString modo = ModoActual();

    // The deep pass lists only what the slot has not listed yet.
    std::unordered_set<QString> yaListados;
    // Rows store the normalized message, so the set holds that form and the test below must use it
    // too.
    if (profunda)
        for (const TFilaRX &f : ModeloLista->Filas())
            if (f.hora == hora)
                yaListados.insert(f.Mensaje());

    std::vector<TFilaRX> nuevas;
    int ilegibles = 0;
    for (const QString &linea : Texto.split(QLatin1Char('\n'))) {
        QStringList f;
        bool ilegible = false;
        if (!PartirLinea(linea, f, &ilegible)) {
            ilegibles += ilegible ? 1 : 0;
            continue;
        }
        const QString &mensaje = f[3];
        // Our own signal is caught by text first, which works even with no call entered, and then
        // by sender, which also catches messages no longer in the slots.
        if (EsMensajePropio(mensaje))
            continue;
        const QString S = IndicativoEmisor(mensaje);
        if (!miCall.isEmpty() && S == miCall)
            continue;
        const bool cq = EsCQ(mensaje);
        const bool tome = ContieneIndicativo(mensaje, miCall);
        const bool fromdx = !dx.isEmpty() && !S.isEmpty() && S.compare(dx, Qt::CaseInsensitive) == 0;
        const double frecuencia = LeerNumero(f[2], 0);

        // Queued before the duplicate test and the CQ filter, so a station counts as heard even
        // when its row is not shown. The reported frequency is the dial plus the rounded audio
        // offset: 14074000 and 1500.4 give 14075500. Without a known dial nothing is queued.
        if (FMiravel && FrecuenciaDialInforme() > 0)
            AnadirInforme(S, LocatorDeMensaje(mensaje), FrecuenciaDialInforme() + std::llround(frecuencia),
                          ValorSNR(f[0]), InicioUTC);

        const QString normal = NormalizarMensaje(mensaje);
        // The insert both tests and records, so a message that comes twice within the deep pass
        // itself is also listed once.
        if (profunda && !yaListados.insert(normal).second)
            continue;

        const QString pais = PaisCacheado(S);
        const QString dxcc = DxccCacheado(S);
        const QString cont = ContinenteCacheado(S);

        qint64 flags = 0;
        // Only CQ rows get worked bits. Each question is asked in four scopes, where an empty band
        // or mode leaves that side open. For a DXCC worked on the current band but only in the
        // other mode, the band and global bits are set for DXCC and country: 0x1B, or 0x20001B
        // with the known bit.
        if (cq) {
            const QString nada;
            if (IndicativoTrabajado(S, banda, nada))
                flags |= kBitCallBanda;
            if (IndicativoTrabajado(S, nada, modo))
                flags |= kBitCallModo;
            if (IndicativoTrabajado(S, banda, modo))
                flags |= kBitCallBandaModo;
            if (IndicativoTrabajado(S, nada, nada))
                flags |= kBitCallGlobal;
            // With no DXCC the continent is not asked either, even if one was found. The country
            // bits copy the DXCC answer; there is no separate query by country name.
            if (!dxcc.isEmpty()) {
                flags |= kBitDxccConocido;
                if (DxccTrabajado(dxcc, banda, nada))
                    flags |= kBitDxccBanda | kBitPaisBanda;
                if (DxccTrabajado(dxcc, nada, modo))
                    flags |= kBitDxccModo | kBitPaisModo;
                if (DxccTrabajado(dxcc, banda, modo))
                    flags |= kBitDxccBandaModo | kBitPaisBandaModo;
                if (DxccTrabajado(dxcc, nada, nada))
                    flags |= kBitDxccGlobal | kBitPaisGlobal;
                if (!cont.isEmpty()) {
                    if (ContinenteTrabajado(cont, banda, nada))
                        flags |= kBitContBanda;
                    if (ContinenteTrabajado(cont, nada, modo))
                        flags |= kBitContModo;
                    if (ContinenteTrabajado(cont, banda, modo))
                        flags |= kBitContBandaModo;
                    if (ContinenteTrabajado(cont, nada, nada))
                        flags |= kBitContGlobal;
                }
            }
        }

        // CQ wins over the other colours: green for a CQ, yellow for a message with our call, grey
        // for the rest.
        if (!profunda)
            MarcarMuro(int(frecuencia),
                       cq ? qRgb(0, 255, 0) : (tome ? qRgb(255, 255, 0) : qRgb(192, 192, 192)));

        // A message from the chosen station that names us counts as its answer. One that neither
        // names us nor is a CQ means it is working someone else. Its CQ changes nothing here.
        if (fromdx) {
            if (tome)
                FDXRespondio = true;
            else if (!cq)
                DetenerPorDXOcupado();
        }

        // With FSoloCQ on, messages that name us or come from the chosen station are still listed,
        // so a contact in progress stays visible.
        if (!FSoloCQ || cq || tome || fromdx) {
            TFilaRX fila;
            fila.hora = hora;
            fila.sub[0] = TextoSNR(f[0]);
            if (profunda) {
                // The deep pass keeps the dt text as it came, less any plus sign; no offset is
                // applied.
                fila.sub[1] = QString(f[1]).remove(QLatin1Char('+'));
            } else {
                // A dt of 0.35 with an Offset of 0.10 shows as 0.25. A tiny negative result such
                // as -0.004 would print as "-0.00", so the sign is dropped.
                QString dt = QString::number(LeerNumero(f[1], 0) - Offset, 'f', 2);
                if (dt == QLatin1String("-0.00"))
                    dt = QStringLiteral("0.00");
                fila.sub[1] = dt;
            }
            fila.sub[2] = f[2];
            fila.sub[3] = normal;
            fila.sub[4] = dxcc;
            fila.sub[5] = pais;
            fila.sub[6] = cont;
            if (EsVigilada(S))
                flags |= kBitVigilada;
            fila.flags = flags;
            nuevas.push_back(std::move(fila));
            if (EsVigilada(S) && cq)
                AvisoVigiladaCQ(S, mensaje, f[0], InicioUTC);
        }

        // Runs for lines the CQ filter kept out of the list as well, since it stands outside that
        // test.
        if (!profunda)
            ProcesarRespuesta(S, mensaje, f[0], int(frecuencia));

        // The colours tell who talks to whom: orange for another station naming us, green for the
        // chosen station naming us, red for it talking to others. Its plain CQ gets the default
        // colour and no dot.
        if (tome || fromdx) {
            const QString linea = QStringLiteral("RX > ") + normal;
            const QString snr = TextoSNR(f[0]);
            if (cq && fromdx)
                AnadirLineaQSO(linea, snr, QColor(), InicioUTC);
            else
                AnadirLineaQSO(linea + QStringLiteral("  \u2022"), snr,
                               !fromdx ? QColor(255, 140, 0) : (tome ? QColor(0, 200, 0) : QColor(255, 0, 0)),
                               InicioUTC);
            if (profunda)
                AnotarRegistro(QStringLiteral("RX(extra): ") + normal + QStringLiteral("  (DX=") + dx +
                               QLatin1Char(')'));
            else
                AnotarRegistro(QStringLiteral("RX: ") + normal + QStringLiteral("  (DX=") + dx +
                               QStringLiteral("  msg=") + QString::number(FMensajeActivo) +
                               QStringLiteral("  par=") + QString::number(FParidadTX) + QLatin1Char(')'));
        }
    }

    // Counted before the move, because the vector's contents cannot be relied on afterwards.
    // Adding all rows at once gives the view one insert notice instead of one per decode.
    const int anadidas = int(nuevas.size());
    ModeloLista->Anadir(std::move(nuevas));
    if (ilegibles > 0) {
        FLineasIlegibles += ilegibles;
        AnotarRegistro(QStringLiteral("Decodes: %1 lineas ilegibles descartadas (%2 en total)")
                           .arg(ilegibles)
                           .arg(FLineasIlegibles));
    }

    if (profunda) {
        AnotarRegistro(QStringLiteral("Extra (profundo): ") + QString::number(anadidas) +
                       QStringLiteral(" decodes nuevos (") + QString::number(Ms) + QStringLiteral(" ms)"));
    } else if (FBestPend && FMensajeActivo == 0) {
        // Cleared at once so that the pending choice is acted on a single time. A frequency under
        // 200 leaves the present one in place.
        FBestPend = false;
        if (FBestFreq >= 200) {
            FDXFreq = FBestFreq;
            ActualizarFrecuenciaTX();
            if (PaintWaterfall)
                PaintWaterfall->update();
        }
        // The slot number since UTC midnight. Milliseconds matter because FT4 slots start on half
        // seconds: 12:00:07.5 is 43207.5 s, and over 7.5 s that is slot 5761. Rounding absorbs
        // small deviations of the start time.
        const double segundos = InicioUTC.time().msecsSinceStartOfDay() / 1000.0;
        SeleccionarDX(FBestCall, FBestMsg, QString::number(FBestSNR), QString(),
                      std::llround(segundos / PeriodoRanura()));
        // A waiting transmitter is first set free, and only a free one is scheduled; in any other
        // state nothing is started.
        if (FAutoTX) {
            if (FEstadoTX == txEsperando)
                FEstadoTX = txLibre;
            if (FEstadoTX == txLibre)
                ProgramarTX();
        }
    }

    const int n = ModeloLista->rowCount();
    // A deep pass that added nothing leaves the scroll position and selection alone.
    // FSuppressSelect keeps changes made here from being taken for a click by the operator.
    if (n > 0 && (!profunda || anadidas > 0)) {
        FSuppressSelect = true;
        // Under the pointer the rows stay put, so a double click lands on
        // the station aimed at.
        if (ListaQuieta())
            FListaPorBajar = true;
        else
            BajarListaAlFinal();
        ListView1->clearSelection();
        FSuppressSelect = false;
        // A deep pass keeps the chosen row: rows are only added at the end, so its index still
        // names the same decode.
        if (!profunda)
            FItemSeleccionado = -1;
    }
    AjustarColumnasLista();
}

bool TForm59::ListaQuieta() const
{
    // The difference is cut to 32 bits so that it survives a wrap of the tick counter: from
    // 0xFFFFFF00 to 0x00000100 it is 512 ms, not a huge or negative number.
    return FPunteroEnLista && uint32_t(orv::TickMs() - FPunteroMovidoTick) < kListaQuietaMs;
}

void TForm59::SeguirListaQuieta()
{
    // Makes up for the scroll that ProcesarPasada put off, once the pointer has left the list or
    // rested long enough.
    if (FListaPorBajar && !ListaQuieta())
        BajarListaAlFinal();
}

void TForm59::BajarListaAlFinal()
{
    FListaPorBajar = false;
    const int n = ModeloLista->rowCount();
    if (n > 0)
        ListView1->scrollTo(ModeloLista->index(n - 1, 0));
}

// ---------------------------------------------------------- message slots

bool TForm59::AmbosIndicativosCB() const
{
    return ::AmbosIndicativosCB(EditMiCall->text(), EditDX->text());
}

bool TForm59::SecuenciaEstandarActiva() const
{
    // With our call not standard the quick sequence would open with a
    // report that names us only by our hash: the first call that carries
    // our call whole goes first then.
    return (FSeqEstandar || MiIndicativoNoEstandar(EditMiCall->text(), EditDX->text())) &&
           !AmbosIndicativosCB() && !EditDX->text().trimmed().isEmpty() &&
           !EditMiCall->text().trimmed().isEmpty();
}

void TForm59::ConstruirMensajes()
{
    // Rebuilds every message text from the edit fields and shows them. It must run again after a
    // change to any of these inputs, because EsMensajePropio and the labels work from FMensajes.
    TDatosMensajes d;
    d.miCall = EditMiCall->text();
    d.miGrid = EditMiGrid->text();
    d.dx = EditDX->text();
    d.reporte = FReporte;
    d.libre = EditLibre->text();
    d.secuenciaEstandar = FSeqEstandar;
    const bool cb = AmbosIndicativosCB();
    if (cb && !CheckTx6->isChecked())
        CheckTx6->setChecked(true);
    FMensajes = ConstruirTextosMensajes(d);
    // The first label shows text 6 instead of text 0 while the standard sequence is active,
    // provided that text was built.
    LabelTx1->setText(SecuenciaEstandarActiva() && !FMensajes[6].isEmpty() ? FMensajes[6] : FMensajes[0]);
    LabelTx2->setText(FMensajes[1]);
    LabelTx3->setText(FMensajes[2]);
    LabelTx4->setText(FMensajes[3]);
    LabelTx5->setText(FMensajes[4]);
    // Writing to EditLibre can call EditLibreChange, which would start this method again; the flag
    // makes it return. The text is written only if it differs, since setText also moves the
    // cursor.
    FActualizandoTX = true;
    EditLibre->setReadOnly(cb);
    if (cb && EditLibre->text() != FMensajes[5])
        EditLibre->setText(FMensajes[5]);
    FActualizandoTX = false;
    // The choice of sequence is open only while no station is entered, and never between two CB
    // calls.
    CheckBoxSecuenciaEstandar->setEnabled(!cb && EditDX->text().trimmed().isEmpty());
    PintarSecuencia();
}

void TForm59::EditLibreChange()
{
    if (FActualizandoTX || AmbosIndicativosCB())
        return;
    ConstruirMensajes();
}

// ------------------------------------------------- selection and clicks

void TForm59::ListView1SelectItem(int fila)
{
    if (FSuppressSelect)
        return;
    const TFilaRX *f = ModeloLista->Fila(fila);
    if (!f)
        return;
    // Kept apart from the view's own selection, which is cleared below; later clicks and the
    // drawing go by this index.
    FItemSeleccionado = fila;
    const double frecuencia = LeerNumero(f->sub[2], 0);
    // A row below 200 can still be chosen, but the transmit frequency stays as it was. Fractions
    // are cut: 1500.7 becomes 1500.
    if (frecuencia >= 200) {
        FDXFreq = int(frecuencia);
        ActualizarFrecuenciaTX();
        if (PaintWaterfall)
            PaintWaterfall->update();
    }
    // The view's own highlight goes right after the click; the frame of
    // the chosen row is all that shows.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued so that it runs after the view has finished handling the click. With the
            // selection empty, a further click on the same row is again a selection change and is
            // noticed.
            FSuppressSelect = true;
            ListView1->clearSelection();
            ListView1->setCurrentIndex(QModelIndex());
            FSuppressSelect = false;
            ListView1->viewport()->update();
        },
        Qt::QueuedConnection);
}

void TForm59::ListView1DblClick()
{
    if (FItemSeleccionado < 0)
        return;
    SeleccionarDXDeLista(FItemSeleccionado);
    // Set before ContestarDX, so that call already sees the transmission as started by hand.
    FTXManual = true;
    ContestarDX();
}

void TForm59::ListView1Enter()
{
    // Moving the focus can bring the control back here, so the flag stops a loop. The focus goes
    // to the DX field if it can take it, otherwise to the window.
    if (FVolviendoFoco)
        return;
    FVolviendoFoco = true;
    if (EditDX && EditDX->isEnabled() && EditDX->isVisible())
        EditDX->setFocus();
    else
        setFocus();
    FVolviendoFoco = false;
}

void TForm59::ListView1RightClick(int fila)
{
    const TFilaRX *f = ModeloLista->Fila(fila);
    if (!f)
        return;
    const QString mensaje = f->Mensaje();
    const QString S = IndicativoEmisor(mensaje);
    if (S.isEmpty())
        return;
    // A station already watched can be removed from any of its rows. A new one can be added only
    // from a CQ or from a message between two other stations.
    if (!EsVigilada(S) && !EsMensajeEntreOtros(fila) && !EsCQ(mensaje))
        return;
    AlternarVigilada(S);
    // Asked again after the toggle, so the notice comes only when the station was added. The row's
    // own time is passed, not the current one, so a CQ just announced for that slot is not written
    // twice.
    if (EsVigilada(S) && EsCQ(mensaje))
        AvisoVigiladaCQ(S, mensaje, f->sub[0], HoraDeFila(fila));
}

// ------------------------------------------ calls into the later parts

// ------------------------------------------------------ the list's widget

void TForm59::InstalarDelegadoLista()
{
    // The drawing gets functions rather than values, so it can ask for the current state each
    // time. That is why a change of marks or chosen row needs just a repaint.
    TContextoDibujoRX ctx;
    ctx.opciones = [this] { return OpcionesMarcas(); };
    ctx.oscuro = [this] { return TemaOscuro(); };
    ctx.periodo = [this] { return PeriodoRanura(); };
    ctx.elegida = [this] { return FItemSeleccionado; };
    ListView1->setItemDelegate(new TDelegadoListaRX(ModeloLista, std::move(ctx), ListView1));
    // The list never keeps the keyboard focus.
    ListView1->setFocusPolicy(Qt::NoFocus);
    ListView1->setContextMenuPolicy(Qt::CustomContextMenu);
    // The view must already have its model here, because setModel brings a new selection model and
    // this connection would stay on the old one. An empty selection, as clearing produces, is
    // ignored.
    connect(ListView1->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection &sel) {
                if (!sel.indexes().isEmpty())
                    ListView1SelectItem(sel.indexes().first().row());
            });
    connect(ListView1, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &i) {
        // The row double clicked is the one answered, even when a decode
        // pass dropped the chosen row between the two clicks.
        if (i.isValid())
            FItemSeleccionado = i.row();
        ListView1DblClick();
    });
    connect(ListView1, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        const QModelIndex i = ListView1->indexAt(pos);
        if (i.isValid())
            ListView1RightClick(i.row());
    });
    for (QLineEdit *e : {EditMiCall, EditMiGrid, EditDX, EditReporte})
        connect(e, &QLineEdit::textChanged, this, [this] { EditEstacionChange(); });
}

void TForm59::AjustarFuenteLista()
{
    QFont f = ListView1->font();
    const QFont antes = f;
    f.setBold(false);
    f.setItalic(false);
    f.setUnderline(false);
    if (FLetraRX > 0 && f.pointSize() != FLetraRX)
        f.setPointSize(FLetraRX);
    // Set only when something changed, which spares the view a new layout. A FLetraRX of 0 or less
    // keeps the present size.
    if (f != antes)
        ListView1->setFont(f);
}

void TForm59::AjustarColumnasLista()
{
    if (!ModeloLista || ModeloLista->columnCount() < 8)
        return;
    const QFont fuente = ListView1->font();
    const QFontMetrics fm(fuente);
    const auto &filas = ModeloLista->Filas();
    // Only rows added since the last pass are measured; a new font or an
    // emptied list measures again from the start.
    if (FFuenteMedida != fuente.toString() || FFilasMedidas > int(filas.size())) {
        FFuenteMedida = fuente.toString();
        FFilasMedidas = 0;
    }
    // The starting widths come from sample texts and headings, so an empty list already has
    // sensible columns and the widths do not jump with the first rows.
    if (FFilasMedidas == 0) {
        const QString muestras[4] = {QStringLiteral("00:00:00 I"), QStringLiteral("+00"),
                                     QStringLiteral("+0.00"), QStringLiteral("9999")};
        const QString cabeceras[4] = {QStringLiteral("Hora"), QStringLiteral("SNR"), QStringLiteral("dt"),
                                      QStringLiteral("Freq")};
        for (int i = 0; i < 4; ++i)
            FAnchosLista[i] = std::max(fm.horizontalAdvance(muestras[i]), fm.horizontalAdvance(cabeceras[i]));
    }
    // Added to each time text to keep the same room after it as the sample "00:00:00 I" has.
    const int anchoI = fm.horizontalAdvance(QStringLiteral(" I"));
    for (int i = FFilasMedidas; i < int(filas.size()); ++i) {
        const TFilaRX &f = filas[i];
        FAnchosLista[0] = std::max(FAnchosLista[0], fm.horizontalAdvance(f.hora) + anchoI);
        for (int c = 1; c < 4; ++c)
            FAnchosLista[c] = std::max(FAnchosLista[c], fm.horizontalAdvance(f.sub[c - 1]));
    }
    FFilasMedidas = int(filas.size());

    // Four measured columns with 16 pixels of padding, then fixed widths for message, DXCC and
    // country.
    const int anchos[7] = {
        FAnchosLista[0] + 16, FAnchosLista[1] + 16, FAnchosLista[2] + 16, FAnchosLista[3] + 16, 170, 90, 125};
    QHeaderView *h = ListView1->header();
    int suma = 0;
    for (int i = 0; i < 7; ++i) {
        h->setSectionResizeMode(i, QHeaderView::Fixed);
        ListView1->setColumnWidth(i, anchos[i]);
        suma += anchos[i];
    }
    h->setSectionResizeMode(7, QHeaderView::Fixed);
    // The continent takes what is left, but at least 60. With measured widths of 60, 25, 35 and 30
    // the others add up to 599: a viewport of 800 leaves 199, while one of 640 would leave 39 and
    // gets 60.
    ListView1->setColumnWidth(7, std::max(60, ListView1->viewport()->width() - suma - 2));
    // Must come last, since it reads the column widths set above.
    CentrarCabeceras();
}

void TForm59::CentrarCabeceras()
{
    const QFontMetrics fm(ListView1->font());
    const int blanco = std::max(1, fm.horizontalAdvance(QLatin1Char(' ')));
    const QString textos[2] = {QStringLiteral("dt"), QStringLiteral("Freq")};
    for (int i = 0; i < 2; ++i) {
        const int col = 2 + i;
        // Centres the heading with leading blanks. A column of 60, a text of 20 and a blank of 4
        // give a gap of 18, which is 4.5 blanks and rounds to 5. A column too narrow for the text
        // gets none.
        const double hueco = (ListView1->columnWidth(col) - fm.horizontalAdvance(textos[i])) / 2.0 - 2;
        const int n = std::max(0, int(std::lround(hueco / blanco)));
        const QString titulo = QString(n, QLatin1Char(' ')) + textos[i];
        // Compared first, so that unchanged headings cause no header update on each decode pass.
        if (ModeloLista->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString() != titulo)
            ModeloLista->setHeaderData(col, Qt::Horizontal, titulo, Qt::DisplayRole);
    }
}
