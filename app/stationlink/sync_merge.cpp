#include "stationlink/sync_merge.h"

#include "logbooks/contest_scoring.h"
#include "logcore/adif_format.h"
#include "logcore/book_lock.h"
#include "logcore/edit_message.h"
#include "logcore/log_order.h"
#include "logcore/qso_key.h"
#include "platform/orv_logs.h"
#include "platform/text_codec.h"
#include "stationlink/ftp_client.h"
#include "stationlink/link_message.h"
#include "stationlink/link_nodes.h"
#include "stationlink/link_trust.h"
#include "stationlink/sync_link.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <tuple>

namespace
{

void TrazaMerge(const QString &texto)
{
    TrazaQSO(QStringLiteral("MERGE"), QStringLiteral("-"), texto);
}

void TrazaSync(const QString &texto)
{
    TrazaQSO(QStringLiteral("SYNC"), QStringLiteral("-"), texto);
}

bool EnBlanco(QStringView s)
{
    return RecortarBlancos(s).isEmpty();
}

// A header line as a number: trimmed; anything else gives `siNo`.
int NumeroLinea(QStringView linea, int siNo)
{
    bool ok = false;
    const int v = RecortarBlancos(linea).toInt(&ok);
    return ok ? v : siNo;
}

} // namespace

// ------------------------------------------------------------- TGridDatos

QStringView TGridDatos::Cells(int col, int row) const
{
    if (col < 0 || row < 0 || col >= ColCount || row >= RowCount)
        return {};
    const size_t i = size_t(col) * size_t(RowCount) + size_t(row);
    if (i + 1 >= inicio_.size())
        return {};
    const qsizetype a = inicio_[i];
    qsizetype b = inicio_[i + 1];
    if (b > a && texto_.at(b - 1) == u'\n')
        --b;
    if (b > a && texto_.at(b - 1) == u'\r')
        --b;
    return QStringView(texto_).mid(a, b - a);
}

void TGridDatos::Vaciar()
{
    ColCount = RowCount = 0;
    Widths.clear();
    texto_.clear();
    inicio_.clear();
    inicio_.shrink_to_fit();
}

bool LeerGridDatos(const QString &NombreArchivo, TGridDatos &Datos)
{
    Datos.Vaciar();
    QFile f(NombreArchivo);
    if (!f.exists())
        return false;
    const QString nombre = QFileInfo(NombreArchivo).fileName();
    if (!f.open(QIODevice::ReadOnly)) {
        TrazaMerge(QStringLiteral("error leyendo ") + nombre + QStringLiteral(": ") + f.errorString());
        return false;
    }
    QString texto;
    {
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError) {
            TrazaMerge(QStringLiteral("error leyendo ") + nombre + QStringLiteral(": ") + f.errorString());
            return false;
        }
        texto = orv::DecodeText(bytes);
    }
    f.close();

    // Walks the lines one by one: `pos` is the start of the next.
    qsizetype pos = 0;
    const qsizetype n = texto.size();
    auto Siguiente = [&](qsizetype *ini, qsizetype *fin) -> bool {
        if (pos >= n)
            return false;
        *ini = pos;
        qsizetype i = pos;
        while (i < n && texto.at(i) != u'\n' && texto.at(i) != u'\r')
            ++i;
        *fin = i;
        if (i < n && texto.at(i) == u'\r')
            ++i;
        if (i < n && texto.at(i) == u'\n' && (i == *fin || texto.at(i - 1) == u'\r'))
            ++i;
        pos = i;
        return true;
    };
    qsizetype a = 0, b = 0;
    auto Linea = [&] { return QStringView(texto).mid(a, b - a); };

    if (!Siguiente(&a, &b))
        return false;
    const int cols = NumeroLinea(Linea(), 0);
    if (!Siguiente(&a, &b))
        return false;
    const int filas = NumeroLinea(Linea(), 0);
    if (cols < 1 || cols > kMaxColumnasGridDatos || filas < 1 || filas > kMaxFilasGridDatos)
        return false;
    if (!Siguiente(&a, &b)) // ColCount - 1
        return false;
    QList<int> anchos;
    anchos.reserve(cols);
    for (int c = 0; c < cols; ++c) {
        if (!Siguiente(&a, &b))
            return false;
        anchos << NumeroLinea(Linea(), 80);
    }
    const size_t celdas = size_t(cols) * size_t(filas);
    std::vector<qsizetype> inicio;
    // Reserved from what the file can hold, never from what its header
    // claims: a lying header cannot make it take gigabytes.
    inicio.reserve(std::min<size_t>(celdas, size_t(n - pos) + 1) + 1);
    for (size_t i = 0; i < celdas; ++i) {
        if (!Siguiente(&a, &b))
            return false;
        inicio.push_back(a);
    }
    inicio.push_back(pos);
    Datos.ColCount = cols;
    Datos.RowCount = filas;
    Datos.Widths = anchos;
    Datos.texto_ = std::move(texto);
    Datos.inicio_ = std::move(inicio);
    return true;
}

// ------------------------------------------------------------------- keys

QString ClaveGridDatos(const TGridDatos &Datos, int Fila)
{
    if (Datos.ColCount <= 5 || Fila <= 0 || Fila >= Datos.RowCount - 1)
        return {};
    const QStringView call = Datos.Cells(1, Fila);
    if (EnBlanco(call))
        return {};
    return ClaveDeCampos(call.toString(), Datos.Cells(3, Fila).toString(), Datos.Cells(2, Fila).toString(),
                         Datos.Cells(4, Fila).toString(), Datos.Cells(5, Fila).toString());
}

bool FilasIguales(const TGridDatos &R, int a, const TStringGrid &grid, int b)
{
    if (!(a > 0 && a < R.RowCount - 1 && b > 0 && b < grid.RowCount() - 1))
        return false;
    const int hasta = std::min(grid.ColCount(), R.ColCount);
    for (int c = 1; c < hasta; ++c) {
        if (c == kColUnix)
            continue;
        if (MayusculasAscii(RecortarBlancos(R.Cells(c, a))) !=
            MayusculasAscii(RecortarBlancos(grid.Cells(c, b))))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- message

QString MensajeLogDeFila(const TStringGrid &grid, int m)
{
    if (m <= 0 || m >= grid.RowCount() - 1)
        return {};
    auto C = [&](int c) { return grid.Cells(c, m); };
    const QString matri = damematri(C(kColRstR));
    QString rstE = C(kColRstE), rstR = C(kColRstR);
    if (!matri.isEmpty()) {
        // The report alone: the add on the master puts the exchange back.
        rstR = rstR.left(rstR.size() - matri.size()).trimmed();
        const QString enviado = damematri(rstE);
        if (!enviado.isEmpty())
            rstE = rstE.left(rstE.size() - enviado.size()).trimmed();
    }
    QString r;
    AppendAdif(r, u"BAND", C(kColBanda));
    AppendAdif(r, u"CALL", C(kColDistintivo));
    AppendAdif(r, u"FREQ", C(kColFrecuencia));
    AppendAdif(r, u"MODE", ModoADIF(C(kColModo)));
    const QString sub = SubmodoADIF(C(kColModo));
    if (!sub.isEmpty())
        AppendAdif(r, u"SUBMODE", sub);
    AppendAdif(r, u"QSO_DATE", QString(C(kColFecha)).remove(u'/'));
    AppendAdif(r, u"TIME_ON", QString(C(kColUtc)).remove(u':'));
    AppendAdif(r, u"RST_SENT", rstE);
    AppendAdif(r, u"RST_RCVD", rstR);
    AppendAdif(r, u"GRIDSQUARE", C(kColLocator));
    AppendAdif(r, u"OPERATOR", C(kColOperador));
    AppendAdif(r, u"MATRI", matri);
    AppendAdif(r, u"COMMENT", C(kColComentarios));
    r += QLatin1String("<EOR>");
    return QStringLiteral("<COMMAND:3>Log ") + adif(QStringLiteral("parameters"), r);
}

// ----------------------------------------------------------------- outbox

TIndiceBuzon::TIndiceBuzon(const QList<QString> &textos)
{
    for (const QString &t : textos)
        Anotar(t);
}

QString ClaveContactoDeMensaje(const QString &Datos)
{
    const QString m = MayusculasAscii(Datos);
    QString modo = ValorEtiqueta(m, QStringLiteral("<SUBMODE:"));
    if (modo.isEmpty())
        modo = ValorEtiqueta(m, QStringLiteral("<MODE:"));
    return ClaveDeCampos(
        ValorEtiqueta(m, QStringLiteral("<CALL:")), ValorEtiqueta(m, QStringLiteral("<QSO_DATE:")),
        ValorEtiqueta(m, QStringLiteral("<TIME_ON:")), ValorEtiqueta(m, QStringLiteral("<BAND:")), modo);
}

void TIndiceBuzon::Anotar(const QString &texto)
{
    const QString m = MayusculasAscii(texto);
    if (m.contains(QLatin1String("<COMMAND:3>LOG")))
        clavesLog_.insert(MayusculasAscii(ClaveMensaje(texto)));
    if (m.contains(QLatin1String("<COMMAND:6>EDITAR"))) {
        editar_ << m;
        clavesEditar_.insert(MayusculasAscii(ClaveContactoDeMensaje(texto)));
    }
    if (m.contains(QLatin1String("<COMMAND:8>ELIMINAR")))
        eliminar_ << m;
}

bool TIndiceBuzon::ComandoEnBuzon(const QString &Comando, const QString &Clave) const
{
    const QString c = MayusculasAscii(Comando), k = MayusculasAscii(Clave);
    if (c == QLatin1String("LOG"))
        return clavesLog_.contains(k);
    const QList<QString> *lista = c == QLatin1String("EDITAR")     ? &editar_
                                  : c == QLatin1String("ELIMINAR") ? &eliminar_
                                                                   : nullptr;
    if (!lista)
        return false;
    for (const QString &t : *lista)
        if (t.contains(k))
            return true;
    return false;
}

bool TIndiceBuzon::EdicionPendiente(const QString &Clave) const
{
    return clavesEditar_.contains(MayusculasAscii(Clave));
}

QList<QString> TextosBuzon(const TEnlaceSincro &enlace)
{
    QList<QString> r;
    r.reserve(enlace.Cola().size());
    for (const TSincroEntrada &e : enlace.Cola())
        r << e.Texto;
    return r;
}

void EncolarSoloLocal(TEnlaceSincro &enlace, TIndiceBuzon &buzon, const TStringGrid &grid, int m)
{
    const QString k = ClaveQSO(grid, m);
    if (buzon.ComandoEnBuzon(QStringLiteral("LOG"), QStringLiteral("L|") + k))
        return;
    const QString msg = MensajeLogDeFila(grid, m);
    if (msg.isEmpty())
        return;
    TrazaMerge(QStringLiteral("solo local: encolo ") + k);
    if (!enlace.SincroEncolar(msg).isEmpty())
        buzon.Anotar(enlace.Cola().constLast().Texto);
}

void EncolarTumbaPendiente(TEnlaceSincro &enlace, TIndiceBuzon &buzon, const QString &k)
{
    if (RecortarBlancos(k).isEmpty() || buzon.ComandoEnBuzon(QStringLiteral("ELIMINAR"), k) ||
        buzon.ComandoEnBuzon(QStringLiteral("EDITAR"), k))
        return;
    TrazaMerge(QStringLiteral("tumba pendiente en el maestro: encolo ELIMINAR ") + k);
    const QString msg = MensajeEliminar(0, k);
    if (!enlace.SincroEncolar(msg).isEmpty())
        buzon.Anotar(enlace.Cola().constLast().Texto);
}

// ------------------------------------------------------------------ merge

namespace
{

// Step 3: the master's tombstones count like local ones from here on, and
// its contacts logged again like the ones this station logged again. The
// master's own list stays in `otras`, and the keys it logged again in
// `deNuevoMaestro`.
void ImportarDelMaestro(TEnlaceSincro &enlace, const QString &tumbas, const QString &realtas,
                        const QString &NombreLog, QList<TTumbaSincro> &otras, QSet<QString> &deNuevoMaestro)
{
    QList<TTumbaSincro> deNuevo;
    QString error;
    if (!tumbas.isEmpty() && !LeerFicheroTumbas(tumbas, NombreLog, &otras, &error))
        TrazaMerge(QStringLiteral("tumbas del maestro: ") + error);
    if (!realtas.isEmpty() && !LeerFicheroTumbas(realtas, NombreLog, &deNuevo, &error))
        TrazaMerge(QStringLiteral("altas de nuevo del maestro: ") + error);
    QSet<QString> tumbasMaestro;
    for (const TTumbaSincro &t : std::as_const(otras))
        tumbasMaestro.insert(MayusculasAscii(t.Clave));
    for (const TTumbaSincro &t : deNuevo)
        deNuevoMaestro.insert(MayusculasAscii(t.Clave));
    // Logged again on the master after a deletion this station holds: the
    // master has the contact now, and this tombstone must not delete it.
    for (const TTumbaSincro &t : deNuevo)
        if (!tumbasMaestro.contains(MayusculasAscii(t.Clave)) && enlace.HayTumba(t.Clave)) {
            TrazaMerge(QStringLiteral("registrado de nuevo en el maestro tras su borrado: quito la tumba ") +
                       t.Clave);
            enlace.QuitarTumba(t.Clave);
        }
    // Logged again here after a deletion the master never saw undone: its
    // tombstone is older than this contact.
    if (!tumbas.isEmpty() && QFile::exists(tumbas))
        enlace.ImportarTumbas(tumbas, NombreLog, [&](const QString &k) {
            if (!enlace.HayRealta(k) || deNuevoMaestro.contains(MayusculasAscii(k)))
                return false;
            TrazaMerge(
                QStringLiteral("registrado de nuevo aqui tras su borrado: no tomo la tumba del maestro ") +
                k);
            return true;
        });
    enlace.ImportarRealtas(deNuevo);
}

// The columns of a local row that win over the master's row of the same
// contact: those this station's own edits no master confirmed (`propia`)
// changed and that differ. Such a column stands unless the master changed
// it too after the counter this station knew before its edits (`Base`):
// then the edit later in the master's order wins (a higher counter: made
// after the other was seen), and of two edits neither side saw (equal
// counters) the later by the clocks. An entry without columns (written
// before the counters) is settled whole, by the clocks.
QList<int> ColumnasLocalesGanadoras(const TTumbaSincro &propia, const TTumbaSincro *maestro,
                                    const TGridDatos &R, int r, const TStringGrid &grid, int m,
                                    const QList<int> &columnas = ColumnasEditables())
{
    QList<int> distintas;
    for (int c : columnas) {
        if (MayusculasAscii(RecortarBlancos(R.Cells(c, r))) !=
            MayusculasAscii(RecortarBlancos(grid.Cells(c, m))))
            distintas << c;
    }
    const bool posteriorPorReloj = !maestro || maestro->Momento < propia.Momento;
    const QMap<int, qint64> mias = VersionesColumnas(propia.Columnas);
    if (mias.isEmpty())
        return posteriorPorReloj ? distintas : QList<int>();
    const QMap<int, qint64> suyas = maestro ? VersionesColumnas(maestro->Columnas) : QMap<int, qint64>();
    QList<int> r2;
    for (int c : std::as_const(distintas)) {
        const qint64 mia = mias.value(c, 0);
        if (mia <= propia.Base)
            continue; // not changed by this station's own edits
        if (!maestro) {
            r2 << c;
            continue;
        }
        // A master that keeps no counters: its last edit by the clocks.
        const qint64 suya = maestro->Contador > 0  ? suyas.value(c, 0)
                            : maestro->Momento > 0 ? propia.Base + 1
                                                   : 0;
        if (suya <= propia.Base || mia > suya || (mia == suya && posteriorPorReloj))
            r2 << c;
    }
    return r2;
}

const QList<int> kColumnasClave{kColDistintivo, kColUtc, kColFecha, kColBanda, kColModo};
const QList<int> kColumnasSinClave = [] {
    QList<int> l = ColumnasEditables();
    l.removeIf([](int c) { return kColumnasClave.contains(c); });
    return l;
}();

} // namespace

TResultadoFusion SincroFusionar(TEnlaceSincro &enlace, TStringGrid &grid, const QString &ArchivoRemoto,
                                const QString &ArchivoTumbasRemoto, const QString &NombreLog,
                                const std::function<void()> &tras, const QString &ArchivoRealtasRemoto,
                                const QString &ArchivoEdicionesRemoto)
{
    TResultadoFusion res;
    TGridDatos R;
    if (!LeerGridDatos(ArchivoRemoto, R)) {
        res.error = QStringLiteral("no se pudo leer ") + QFileInfo(ArchivoRemoto).fileName();
        TrazaMerge(res.error);
        return res;
    }
    if (R.ColCount < 6 || R.RowCount < 2) {
        res.error = QStringLiteral("formato remoto no valido");
        TrazaMerge(res.error);
        return res;
    }
    // The master's edits list: key (capitals) -> moment, node, counter and
    // columns. One that cannot be read fails the merge as a failed download
    // does: without it, edits of this station that the master replaced
    // would be sent back over the later ones.
    QHash<QString, TTumbaSincro> edicionesMaestro;
    if (!ArchivoEdicionesRemoto.isEmpty()) {
        QList<TTumbaSincro> lista;
        QString error;
        if (!LeerFicheroTumbas(ArchivoEdicionesRemoto, NombreLog, &lista, &error)) {
            res.error = QStringLiteral("no se pudo leer ") + QFileInfo(ArchivoEdicionesRemoto).fileName() +
                        QStringLiteral(": ") + error;
            TrazaMerge(res.error);
            return res;
        }
        for (const TTumbaSincro &t : std::as_const(lista))
            edicionesMaestro.insert(MayusculasAscii(t.Clave), t);
    }
    auto EdicionMaestro = [&](const QString &k) -> const TTumbaSincro * {
        const auto e = edicionesMaestro.constFind(MayusculasAscii(k));
        return e == edicionesMaestro.constEnd() ? nullptr : &e.value();
    };
    QList<TTumbaSincro> tumbasMaestro;
    QSet<QString> deNuevoMaestro;
    ImportarDelMaestro(enlace, ArchivoTumbasRemoto, ArchivoRealtasRemoto, NombreLog, tumbasMaestro,
                       deNuevoMaestro);
    // The renames each side recorded: the master's alone, and both sides'
    // together, which tell one contact renamed apart by the key it had
    // before. A contact deleted here that the master renamed meanwhile goes
    // too (here now, and on the master by the ELIMINAR sent again).
    TRenombres renombresMaestro, renombres;
    renombresMaestro.Anotar(tumbasMaestro);
    renombres = renombresMaestro;
    renombres.Anotar(enlace.Tumbas().Entradas(), enlace.NombreLogActual());
    enlace.BorrarRenombrados(renombresMaestro);

    TContadoresFusion &n = res.n;
    const int filasLocales = grid.RowCount() - 2;
    const int filasRemotas = R.RowCount - 2;
    res.firmaMaestro = FirmaLog(filasRemotas, [&](int c, int f) { return R.Cells(c, f).toString(); });
    auto firmaLocal = [&grid] {
        return FirmaLog(grid.RowCount() - 2, [&grid](int c, int f) { return grid.Cells(c, f); });
    };
    n.antes = std::max(filasLocales, 0);
    n.remotos = filasRemotas;

    // 5. Local index: key -> first local row.
    std::vector<QString> claveLocal(size_t(std::max(grid.RowCount(), 0)));
    QHash<QString, int> indiceLocal;
    indiceLocal.reserve(std::max(filasLocales, 0));
    for (int m = 1; m <= filasLocales; ++m) {
        if (EnBlanco(grid.Cells(kColDistintivo, m)))
            continue;
        const QString k = ClaveQSO(grid, m);
        claveLocal[size_t(m)] = k;
        if (indiceLocal.contains(k))
            ++n.duplicadosLocal;
        else
            indiceLocal.insert(k, m);
    }

    // The master's keys, and its first row of each.
    std::vector<QString> claveRemota(size_t(std::max(R.RowCount, 0)));
    QHash<QString, int> primeraMaestro;
    for (int r = 1; r <= filasRemotas; ++r)
        if (const QString &k = claveRemota[size_t(r)] = ClaveGridDatos(R, r); !k.isEmpty())
            primeraMaestro.insert(k, primeraMaestro.value(k, r));
    // Contacts renamed apart meet: one contact (a pair), or a renamed row
    // whose old key the master deleted, which goes: a call change behind a
    // deletion does not bring the contact back.
    QList<QPair<int, QString>> soloAqui, soloAlli;
    for (int m = 1; m <= filasLocales; ++m)
        if (const QString &k = claveLocal[size_t(m)];
            !k.isEmpty() && !primeraMaestro.contains(k) && indiceLocal.value(k) == m)
            soloAqui.append({m, k});
    for (int r = 1; r <= filasRemotas; ++r)
        if (const QString &k = claveRemota[size_t(r)];
            !k.isEmpty() && !indiceLocal.contains(k) && primeraMaestro.value(k) == r)
            soloAlli.append({r, k});
    const TRenombres::TEncuentro encuentro = renombres.Encontrar(soloAqui, soloAlli, renombresMaestro);
    const QMap<int, int> &parejas = encuentro.parejas;
    for (auto b = encuentro.borradas.constBegin(); b != encuentro.borradas.constEnd(); ++b) {
        const QString &k = claveLocal[size_t(b.key())];
        if (enlace.HayTumba(k) || (enlace.HayRealta(b.value()) && !deNuevoMaestro.contains(b.value())))
            continue;
        TrazaMerge(QStringLiteral("%1, renombrado aqui a %2, se borro en el maestro: se borra tambien")
                       .arg(b.value(), k));
        enlace.AnotarTumba(k);
    }

    // 6. Master rows.
    TIndiceBuzon buzon(TextosBuzon(enlace));
    std::vector<char> tomada(size_t(std::max(R.RowCount, 0)), 0);
    QHash<QString, int> indiceMaestro, ganaMaestro;
    indiceMaestro.reserve(std::max(filasRemotas, 0));
    QStringList reBorrar;
    QSet<QString> reBorrarVistas;
    // Local rows whose unconfirmed edit is newer than the master's cells:
    // the row, the columns that go to the master, and the key it names.
    struct TLlevar {
        int fila;
        QList<int> columnas;
        QString clave;
    };
    QList<TLlevar> llevar;
    // Local rows that took the master's cells beside their own.
    int mezcladas = 0;
    auto TomarDelMaestro = [&](int m, int r, const QList<int> &propias) {
        bool cambio = false;
        const int hasta = std::min(grid.ColCount(), R.ColCount);
        for (int c = 1; c < hasta; ++c) {
            if (c == kColUnix || propias.contains(c))
                continue;
            const QString v = R.Cells(c, r).toString();
            if (grid.Cells(c, m) != v) {
                grid.SetCell(c, m, v);
                cambio = true;
            }
        }
        return cambio;
    };
    // Keys the master's cells now settle here (equal, or the master's won).
    QStringList asentadas;
    std::vector<char> renombrada(size_t(std::max(grid.RowCount(), 0)), 0);
    for (int r = 1; r <= filasRemotas; ++r) {
        const QString &k = claveRemota[size_t(r)];
        if (k.isEmpty())
            continue;
        if (parejas.contains(r)) {
            indiceMaestro.insert(k, r);
            continue;
        }
        if (enlace.HayTumba(k)) {
            ++n.tumbasRemoto;
            if (enlace.TumbaPropia(k)) {
                const QString km = MayusculasAscii(k);
                if (!reBorrarVistas.contains(km)) {
                    reBorrarVistas.insert(km);
                    reBorrar << k;
                }
            }
            continue;
        }
        if (indiceMaestro.contains(k)) {
            ++n.duplicadosRemoto;
            continue;
        }
        indiceMaestro.insert(k, r);
        const auto local = indiceLocal.constFind(k);
        if (local != indiceLocal.constEnd()) {
            ++n.comunes;
            if (FilasIguales(R, r, grid, local.value())) {
                asentadas << k;
            } else {
                const TTumbaSincro *propia = enlace.EntradaEdicion(k);
                if (propia && propia->Nodo != enlace.FSincroNodo)
                    propia = nullptr;
                const QList<int> ganan =
                    propia ? ColumnasLocalesGanadoras(*propia, EdicionMaestro(k), R, r, grid, local.value())
                           : QList<int>();
                if (buzon.ComandoEnBuzon(QStringLiteral("EDITAR"), k)) {
                    TrazaMerge(QStringLiteral("conflicto ") + k +
                               QStringLiteral(": se conserva el local (edicion pendiente)"));
                } else if (!ganan.isEmpty()) {
                    // Edited here where no master saw it: the columns this
                    // station changed after what the master holds stay and
                    // go to the master; the rest is the master's.
                    TrazaMerge(
                        QStringLiteral("conflicto ") + k +
                        QStringLiteral(": se conserva el local (edicion sin confirmar por el maestro)"));
                    if (TomarDelMaestro(local.value(), r, ganan))
                        ++mezcladas;
                    llevar << TLlevar{local.value(), ganan, k};
                } else {
                    asentadas << k;
                    ganaMaestro.insert(k, r);
                    ++n.ganaMaestro;
                    tomada[size_t(r)] = 1; // 7.
                }
            }
        } else {
            tomada[size_t(r)] = 1;
            ++n.soloRemotos;
            asentadas << k;
        }
    }

    // One contact renamed apart: the local row stands for the master's.
    // Its columns are settled as any edits made apart, by the counters and
    // then the clocks, and the key as one more column, by the moments of
    // the two renames. The row takes the master's cells but for what this
    // station's edits win, and what they win goes to the master as an
    // EDITAR of its key (never a new contact beside the renamed one).
    for (auto p = parejas.constBegin(); p != parejas.constEnd(); ++p) {
        const int r = p.key(), m = p.value();
        const QString &kl = claveLocal[size_t(m)], &km = claveRemota[size_t(r)];
        renombrada[size_t(m)] = 1;
        ++n.comunes;
        if (buzon.EdicionPendiente(kl) || buzon.ComandoEnBuzon(QStringLiteral("EDITAR"), km)) {
            TrazaMerge(QStringLiteral("conflicto ") + km + QStringLiteral(" (aqui ") + kl +
                       QStringLiteral("): se conserva el local (edicion pendiente)"));
            continue;
        }
        const TTumbaSincro *propia = enlace.EntradaEdicion(kl);
        if (propia && propia->Nodo != enlace.FSincroNodo)
            propia = nullptr;
        const TTumbaSincro *suya = EdicionMaestro(km);
        QList<int> ganan;
        bool claveAqui = false;
        if (propia) {
            ganan = ColumnasLocalesGanadoras(*propia, suya, R, r, grid, m, kColumnasSinClave);
            // Two renames are told apart by their tombstones' moments.
            TTumbaSincro mia = *propia, delMaestro = suya ? *suya : TTumbaSincro{};
            if (renombres.Momento(kl) > 0 && renombres.Momento(km) > 0)
                std::tie(mia.Momento, delMaestro.Momento) =
                    std::pair(renombres.Momento(kl), renombres.Momento(km));
            claveAqui =
                MayusculasAscii(kl) != renombres.Origen(kl) &&
                !ColumnasLocalesGanadoras(mia, suya ? &delMaestro : nullptr, R, r, grid, m, kColumnasClave)
                     .isEmpty();
        }
        TrazaMerge(QStringLiteral("%1 aqui y %2 en el maestro son un QSO renombrado: queda %3")
                       .arg(kl, km, claveAqui ? kl : km));
        // The entity columns follow the call the row keeps.
        if (TomarDelMaestro(
                m, r,
                claveAqui ? ganan + kColumnasClave + QList<int>{kColDxcc, kColCont, kColCq, kColItu} : ganan))
            ++mezcladas;
        if (!claveAqui) {
            // The master's key stands: a change that names this station's
            // key finds the contact under it.
            enlace.AnotarTumba(kl, km);
            enlace.MoverEdicion(kl, km);
            indiceLocal.insert(km, m);
        }
        if (claveAqui || !ganan.isEmpty())
            llevar << TLlevar{m, ganan, km};
        else
            asentadas << km;
    }

    // 8. Local rows.
    std::vector<char> quedaLocal(size_t(std::max(grid.RowCount(), 0)), 1);
    QList<int> soloLocal;
    for (int m = 1; m <= filasLocales; ++m) {
        const QString &k = claveLocal[size_t(m)];
        if (k.isEmpty() || renombrada[size_t(m)])
            continue;
        if (enlace.HayTumba(k)) {
            // A rename whose new key neither the master's book nor its
            // tombstones know yet: the book was fetched before the rename
            // that the tombstone records. The row stays as it is, unsent, for
            // the master's EDITAR (or the next resync) to move it.
            const QStringList tras = enlace.ClavesTrasRenombres(k);
            if (!tras.isEmpty() && !enlace.HayTumba(tras.last()) && !indiceMaestro.contains(tras.last()) &&
                !indiceLocal.contains(tras.last())) {
                TrazaMerge(QStringLiteral("%1 renombrado a %2 despues de la copia del maestro: se conserva")
                               .arg(k, tras.last()));
                continue;
            }
            quedaLocal[size_t(m)] = 0;
            ++n.tumbasLocal;
        } else if (ganaMaestro.contains(k)) {
            quedaLocal[size_t(m)] = 0;
        } else if (!indiceMaestro.contains(k)) {
            ++n.soloLocales;
            soloLocal << m;
        }
    }

    // 9. and 10. What the master lacks goes back to it.
    for (int m : soloLocal) {
        const QString k = claveLocal[size_t(m)];
        if (buzon.EdicionPendiente(k))
            TrazaMerge(QStringLiteral("clave nueva de un EDITAR pendiente: no encolo LOG ") + k);
        else
            EncolarSoloLocal(enlace, buzon, grid, m);
    }
    for (const QString &k : reBorrar)
        EncolarTumbaPendiente(enlace, buzon, k);
    for (const TLlevar &l : std::as_const(llevar)) {
        const QString msg = MensajeEditarDeFila(grid.RowCells(l.fila), l.fila, l.clave, l.columnas);
        TrazaMerge(QStringLiteral("edicion sin confirmar: encolo EDITAR ") + l.clave);
        // Only an edit the outbox took counts as sent.
        if (!enlace.SincroEncolar(msg).isEmpty()) {
            buzon.Anotar(enlace.Cola().constLast().Texto);
            ++res.edicionesEnviadas;
        }
    }
    // The master's cells stand here now: an edit of this station that they
    // hold, or that a later one there replaced, is settled.
    for (const QString &k : std::as_const(asentadas)) {
        const TTumbaSincro *e = EdicionMaestro(k);
        enlace.ConfirmarEdicion(k, enlace.FNodoMaster, e ? e->Momento : 0, false, e);
    }
    if (!asentadas.isEmpty())
        enlace.GuardarEdiciones();

    // 11.
    if (n.soloLocales > 0 || !reBorrar.isEmpty() || !llevar.isEmpty()) {
        res.otraSincro = true;
        TrazaSync(
            QStringLiteral("se pedira otra sincronizacion para ordenar el maestro (%1 altas, %2 borrados)")
                .arg(n.soloLocales)
                .arg(reBorrar.size()) +
            (llevar.isEmpty() ? QString() : QStringLiteral(" y %1 ediciones").arg(llevar.size())));
    }
    res.fusionado = true;
    // The log holds the master's order now.
    enlace.OlvidarEdicionesOrdenadas();

    auto Ordenar = [&] {
        OrdenarLogPorFecha(grid);
        ReenumerarLog(grid);
        if (grid.RowCount() > 2)
            grid.SetRow(grid.RowCount() - 2);
    };

    // 12.
    if (n.soloRemotos == 0 && n.ganaMaestro == 0 && n.tumbasLocal == 0 && mezcladas == 0) {
        n.despues = n.antes;
        TrazaMerge(
            QStringLiteral("sin cambios: locales=%1 remotos=%2 comunes=%3 soloLocales=%4 soloRemotos=0 "
                           "tumbasLocal=0 tumbasRemoto=%5 duplicadosLocal=%6 duplicadosRemoto=%7")
                .arg(n.antes)
                .arg(filasRemotas)
                .arg(n.comunes)
                .arg(n.soloLocales)
                .arg(n.tumbasRemoto)
                .arg(n.duplicadosLocal)
                .arg(n.duplicadosRemoto));
        // The same contacts in another order than the master's file would
        // keep the signatures apart for ever: the log takes the master's
        // order (by date, renumbered) and is saved.
        auto celdaLocal = [&](int c, int f) { return grid.Cells(c, f); };
        auto celdaRemota = [&](int c, int f) { return R.Cells(c, f).toString(); };
        if (n.soloLocales == 0 && filasLocales > 1 &&
            FirmaLog(filasLocales, celdaLocal) != FirmaLog(filasRemotas, celdaRemota)) {
            Ordenar();
            if (tras)
                tras();
            res.cambiado = true;
            TrazaMerge(QStringLiteral("mismos QSOs en otro orden: log ordenado por fecha y guardado"));
        }
        res.firmaLocal = firmaLocal();
        return res;
    }

    // 13. and 14. The merged log, built in memory and taken by the grid in
    // one reset.
    const int cols = grid.ColCount();
    TStringGrid nuevo(cols, 2);
    int filas = 1;
    for (int m = 1; m <= filasLocales; ++m)
        filas += quedaLocal[size_t(m)] ? 1 : 0;
    for (int r = 1; r <= filasRemotas; ++r)
        filas += tomada[size_t(r)] ? 1 : 0;
    ++filas;
    nuevo.SetRowCount(filas);
    for (int c = 0; c < cols; ++c)
        nuevo.SetColWidths(c, grid.ColWidths(c));
    nuevo.SetDefaultColWidth(grid.DefaultColWidth());
    int f = 0;
    nuevo.SetRowCells(f++, grid.RowCells(0));
    for (int m = 1; m <= filasLocales; ++m)
        if (quedaLocal[size_t(m)])
            nuevo.SetRowCells(f++, grid.RowCells(m));
    const int comunesCols = std::min(cols, R.ColCount);
    for (int r = 1; r <= filasRemotas; ++r) {
        if (!tomada[size_t(r)])
            continue;
        GridRow fila(cols);
        for (int c = 0; c < comunesCols; ++c)
            fila[c] = R.Cells(c, r).toString();
        nuevo.SetRowCells(f++, std::move(fila));
    }
    GridRow ultima(cols);
    if (cols > 0)
        ultima[0] = QStringLiteral(">>");
    nuevo.SetRowCells(f, std::move(ultima));
    if (grid.FixedRows() < filas)
        nuevo.SetFixedRows(std::min(grid.FixedRows(), filas - 1));
    if (grid.FixedCols() < cols)
        nuevo.SetFixedCols(std::min(grid.FixedCols(), cols - 1));
    R.Vaciar();
    grid.TakeContents(nuevo);

    // 15.
    Ordenar();
    res.cambiado = true;
    if (tras)
        tras();
    n.despues = grid.RowCount() - 2;
    // 16.
    TrazaMerge(QStringLiteral("fusion completada: antes=%1 despues=%2 remotos=%3 comunes=%4 soloLocales=%5 "
                              "soloRemotos=%6 ganaMaestro=%7 tumbasLocal=%8 tumbasRemoto=%9 ")
                   .arg(n.antes)
                   .arg(n.despues)
                   .arg(filasRemotas)
                   .arg(n.comunes)
                   .arg(n.soloLocales)
                   .arg(n.soloRemotos)
                   .arg(n.ganaMaestro)
                   .arg(n.tumbasLocal)
                   .arg(n.tumbasRemoto) +
               QStringLiteral("duplicadosLocal=%1 duplicadosRemoto=%2")
                   .arg(n.duplicadosLocal)
                   .arg(n.duplicadosRemoto));
    res.firmaLocal = firmaLocal();
    return res;
}

// ----------------------------------------------------------------- resync

TFinResync SincroResincronizar(TPasosResync &p)
{
    bool &enCurso = p.Resincronizando();
    if (enCurso)
        return TFinResync::Nada;
    int ctx = 0;
    if (p.Ocupado(&ctx)) {
        p.PedirOtraSincro();
        TrazaSync(QStringLiteral("resync aplazado: editor abierto o interfaz ocupada (ctx=%1)").arg(ctx));
        return TFinResync::Aplazado;
    }
    const QString L = p.NombreLogRemoto().trimmed();
    if (L.isEmpty()) {
        TrazaSync(QStringLiteral("resync cancelado: no se sabe que log comparte este esclavo"));
        return TFinResync::Cancelado;
    }
    // A name the master gave goes into no path unless it is one plain
    // log-book name.
    if (!NombreLogDeRed(L)) {
        const QString texto =
            QStringLiteral("resync cancelado: \"") + L + QStringLiteral("\" no es un nombre de log valido");
        TrazaSync(texto);
        TrazaSincro(texto);
        return TFinResync::Cancelado;
    }
    if (!p.LogValido()) {
        TrazaSync(QStringLiteral("resync cancelado: el maestro no tiene validado el log pedido (") + L +
                  QStringLiteral(")"));
        return TFinResync::Cancelado;
    }
    // Another program of this folder that holds the book would lose what
    // it adds if the merged copy replaced it here; and from this check to
    // the end of the resync the book is held here, so no program opens it
    // while the master's copy is on the way. A book no lock can guard is
    // not taken either.
    const QString rutaLbk = RutaEnLogsSinCaso(L + QStringLiteral(".lbk"));
    RetencionProvisional retencion(rutaLbk);
    if (QString retenido; LibroRetenidoPorOtro(rutaLbk, &retenido) || !retencion.Tomar(&retenido)) {
        p.Panel(QStringLiteral("Error sincronizando: ") + retenido);
        TrazaSync(QStringLiteral("resync cancelado: ") + retenido);
        return TFinResync::Cancelado;
    }

    struct Guarda {
        bool &b;
        ~Guarda() { b = false; }
    } guarda{enCurso};
    enCurso = true;
    p.AlEmpezar();

    const bool mismo = IgualSinCasoAscii(p.NombreLogAbierto(), L);
    if (!mismo) {
        // The other log book's rows stay out of the shared one. The adopted
        // book is the open one from here on, and keeps its hold.
        if (QString error; !p.AdoptarLog(rutaLbk, &error)) {
            p.Panel(QStringLiteral("Error sincronizando: ") + error);
            TrazaSync(QStringLiteral("resync cancelado: ") + error);
            return TFinResync::Cancelado;
        }
        retencion.Conservar();
        TrazaSync(QStringLiteral("se adopta el log del maestro: ") + L);
    }
    const int antes = std::max(p.FilasLog(), 0);
    const QString master = p.DireccionMaestro().trimmed();
    TrazaSincro(QStringLiteral("Resync: pido guardado y descargo de ") + master);
    TrazaSync(QStringLiteral("resync inicio master=") + master + QStringLiteral(" log=") + L +
              QStringLiteral(" | locales=%1 | pendientes=%2").arg(antes).arg(p.Pendientes()));
    p.Panel(QStringLiteral("Sincronizando log..."));
    p.ProcesarMensajes();

    const QString remoto = RutaEnLogs(L + QStringLiteral(".remoto.lbk"));
    const QString cabecera = RutaEnLogs(L + QStringLiteral(".lbh"));
    const QString tumbas = RutaEnLogs(QStringLiteral("sync_tumbas_remoto.dat"));
    const QString realtas = RutaEnLogs(QStringLiteral("sync_realtas_remoto.dat"));
    const QString ediciones = RutaEnLogs(QStringLiteral("sync_ediciones_remoto.dat"));
    QString error;
    try {
        if (!p.Conectar(master, 10000, &error))
            throw std::runtime_error(error.toStdString());
        p.Dormir(400);
        bool noExiste = false;
        bool bajado = p.Descargar(L + QStringLiteral(".lbk"), remoto, &error, &noExiste);
        if (bajado) {
            // The master's lists: one it lacks counts as empty (an old copy
            // must not stand in for it); one it refused (not on its disk
            // yet) or that did not arrive fails the resync, which comes
            // again later, since a merge without it would send back what
            // the master deleted or delete what it logged again.
            const struct {
                const char *nombre;
                const QString &local;
            } listas[] = {{"sync_tumbas.dat", tumbas},
                          {"sync_realtas.dat", realtas},
                          {"sync_ediciones.dat", ediciones}};
            for (const auto &l : listas) {
                const QString nombre = QString::fromLatin1(l.nombre);
                if (p.Descargar(nombre, l.local, &error, &noExiste))
                    continue;
                QFile::remove(l.local);
                if (!noExiste) {
                    error = nombre + QStringLiteral(": ") + error;
                    bajado = false;
                    break;
                }
            }
        }
        if (bajado) {
            QString ignorado;
            if (p.Descargar(L + QStringLiteral(".lbh"), cabecera, &ignorado, nullptr) && mismo)
                p.TomarCabecera(cabecera);
            p.Descargar(QStringLiteral("diplomas.orv"), RutaPrograma(QStringLiteral("diplomas.orv")),
                        &ignorado, nullptr);
        }
        p.Desconectar();
        if (!bajado)
            throw std::runtime_error(error.toStdString());
        const TResultadoFusion f = p.Fusionar(remoto, tumbas, realtas, ediciones, L);
        QFile::remove(remoto);
        QFile::remove(tumbas);
        QFile::remove(realtas);
        QFile::remove(ediciones);
        if (!f.fusionado)
            throw std::runtime_error(f.error.toStdString());
        if (f.otraSincro)
            p.PedirOtraSincro();
        else if (!IgualSinCasoAscii(f.firmaMaestro, f.firmaLocal)) {
            TrazaSync(QStringLiteral(
                          "firmas distintas tras la fusion (master=%1 mia=%2, %3 QSOs repetidos y %4 "
                          "borrados en el maestro): no se repite la sincronizacion hasta que cambie un log")
                          .arg(f.firmaMaestro, f.firmaLocal)
                          .arg(f.n.duplicadosRemoto)
                          .arg(f.n.tumbasRemoto));
            p.FirmasSinArreglo(f.firmaMaestro, f.firmaLocal);
        }
        if (!mismo) {
            try {
                p.AbreLog(L);
            } catch (const std::exception &e) {
                TrazaSync(QStringLiteral("AbreLog tras fusion fallo: ") + QString::fromUtf8(e.what()));
                p.TrasAbreLogFallido();
            }
        }
        p.RefrescarListaLogs();
        const int despues = std::max(p.FilasLog(), 0);
        p.Panel(QStringLiteral("Log fusionado"));
        TrazaSincro(QStringLiteral("Resync completado (fusion)"));
        TrazaSync(QStringLiteral("resync completado (fusion) antes=%1 despues=%2 | pendientes=%3")
                      .arg(antes)
                      .arg(despues)
                      .arg(p.Pendientes()));
        if (despues < antes)
            TrazaSync(QStringLiteral("la fusion ha reducido el log de %1 a %2 QSOs (lapidas o duplicados)")
                          .arg(antes)
                          .arg(despues));
        return TFinResync::Fusionado;
    } catch (const std::exception &e) {
        const QString m = QString::fromUtf8(e.what());
        p.Panel(QStringLiteral("Error sincronizando: ") + m);
        // Tried again later (the timer keeps resyncs a minute apart).
        p.PedirOtraSincro();
        TrazaSincro(QStringLiteral("Resync error: ") + m);
        TrazaSync(QStringLiteral("resync error: ") + m +
                  QStringLiteral(" | antes=%1 | pendientes=%2").arg(antes).arg(p.Pendientes()));
        return TFinResync::Error;
    }
}

// ------------------------------------------------------- the FTP steps

TPasosResyncFTP::TPasosResyncFTP(TEnlaceSincro &enlace, TStringGrid &grid, quint16 puerto)
    : enlace_(enlace), grid_(grid), puerto_(puerto)
{
}

TPasosResyncFTP::~TPasosResyncFTP() = default;

bool TPasosResyncFTP::Conectar(const QString &host, int timeoutMs, QString *error)
{
    TOpcionesFTP o = OpcionesFTPEnlace();
    o.host = host;
    o.puerto = puerto_;
    o.conexionMs = timeoutMs;
    cliente_ = std::make_unique<TClienteFTP>(o);
    bool ok = false;
    SinCongelar([&] { ok = cliente_->Conectar(error); });
    return ok;
}

bool TPasosResyncFTP::Descargar(const QString &remoto, const QString &local, QString *error, bool *noExiste)
{
    if (noExiste)
        *noExiste = false;
    if (!cliente_)
        return false;
    bool ok = false;
    SinCongelar([&] { ok = cliente_->Descargar(remoto, local, error, noExiste); });
    return ok;
}

void TPasosResyncFTP::Desconectar()
{
    cliente_.reset();
}

void TPasosResyncFTP::Dormir(int ms)
{
    QThread::msleep(ulong(ms));
}

TResultadoFusion TPasosResyncFTP::Fusionar(const QString &remoto, const QString &tumbas,
                                           const QString &realtas, const QString &ediciones, const QString &L)
{
    return SincroFusionar(
        enlace_, grid_, remoto, tumbas, L, [this] { TrasFusion(); }, realtas, ediciones);
}

int TPasosResyncFTP::Pendientes()
{
    return int(enlace_.Cola().size());
}
