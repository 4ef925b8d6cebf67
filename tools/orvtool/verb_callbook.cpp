// orvtool callbook-login qrz|hamqth | callbook-fill LIBRO.lbk NUMERAL |
// callbook-bulk LIBRO.lbk: the QRZ and HamQTH callbooks as the program uses
// them, with the credentials the program reads (user names in config.ini,
// passwords in the credential store) and its addresses QRZXmlURL and
// HamQTHXmlURL.
//
// callbook-login prints "keylen=N", never the key; exit 1 when no session
// came back (fewer than 6 characters), with the service's message when the
// login failed.
// callbook-fill logs in to each service whose automatic data is switched
// on (VerQRZ2, VerQRZ = "TRUE"), runs the automatic data of the contact
// numbered NUMERAL, writes the contact file back when a cell changed and
// prints "fila=R" and the eight callbook cells as "Título=valor". What the
// lookup tells (a service that failed or has no data, a field left as it
// was) goes to the error output; exit 1 when a switched-on service could
// not log in or failed.
// callbook-bulk runs the bulk download over the file (a service takes part
// when its switch is "TRUE"), writes it back and prints
// "filas=N qrz=A hamqth=B": contact rows, and rows that received a QRZ or a
// HamQTH reply carrying a station's data. Lookups that failed (no session,
// no reply of the service) are told on the error output, how many and why,
// with exit 1.
#include "tool_book_hold.h"
#include "verbs.h"

#include "logbooks/log_paths.h"
#include "logcore/lbk_file.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "platform/settings_store.h"
#include "services/callbook/bulk_download.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_fill.h"
#include "services/callbook/callbook_host.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

namespace
{

// The contact file and the switches stand in for the main window.
class HostHerramienta : public CallbookHost
{
  public:
    TStringGrid grid{0, 0};
    bool casillaQRZ = false, casillaHam = false;
    QString paneles[3];

    TStringGrid *RejillaLog() override { return &grid; }
    bool CasillaQRZ() const override { return casillaQRZ; }
    bool CasillaHamQTH() const override { return casillaHam; }
    void SetCasillaQRZ(bool m) override { casillaQRZ = m; }
    void SetCasillaHamQTH(bool m) override { casillaHam = m; }
    bool QRZOn() const override { return paneles[2] == QLatin1String("QRZ: ON"); }
    bool HamQTHOn() const override { return paneles[1] == QLatin1String("HamQTH: ON"); }
    void EstadoPanel(int panel, const QString &texto) override
    {
        if (panel >= 0 && panel < 3)
            paneles[panel] = texto;
    }
    QString PanelTexto(int panel) const override
    {
        return panel >= 0 && panel < 3 ? paneles[panel] : QString();
    }
    int ConexionOrv() const override { return 0; }
    void SetConexionOrv(int) override {}
    void SetConexionInternet(int) override {}
    void SetConexionQrz(int) override {}
    void MostrarLocatorContacto(const QString &) override {}
    void MostrarDistanciaContacto(const QString &) override {}
    QString MiLatitud() const override { return QString(); }
    QString MiLongitud() const override { return QString(); }
};

class HostInstalado
{
  public:
    explicit HostInstalado(CallbookHost &h) { SetCallbookHost(&h); }
    ~HostInstalado() { SetCallbookHost(nullptr); }
};

bool Activado(const QString &clave)
{
    return leekey(RutaConfig(), clave) == QLatin1String("TRUE");
}

// A path, or a log book's file name inside the logs folder.
QString RutaLibro(const QString &arg)
{
    if (QFileInfo::exists(arg) || arg.contains(QLatin1Char('/')))
        return arg;
    const QString enLogs = QDir(CarpetaLogs()).filePath(arg);
    return QFileInfo::exists(enLogs) ? enLogs : arg;
}

bool Cargar(const QString &ruta, TStringGrid &grid, QTextStream &err)
{
    // What is read is what the save checks the file against: a book a
    // sync tool changed meanwhile is added to, never written over.
    HuellaLbk huella;
    const LbkReadResult r = LeerLbkConHuella(ruta, grid, &huella);
    if (!r.ok) {
        err << r.error << "\n";
        return false;
    }
    AnotarCopiaEnDisco(ruta, grid.Snapshot(), huella);
    if (grid.ColCount() < kLogColumns || grid.RowCount() < 2) {
        err << "El fichero " << ruta << " no es un libro de guardia.\n";
        return false;
    }
    return true;
}

bool Guardar(const QString &ruta, const TStringGrid &grid, QTextStream &err)
{
    try {
        SaveStringGrid(grid, ruta);
        return true;
    } catch (const LogFileError &e) {
        err << e.message() << "\n";
    }
    return false;
}

// Like the program's start-up: each service whose switch is on logs in, and
// is on when a session came back. The services whose login brought none
// are told on `err`; false when there was one.
bool Sesiones(HostHerramienta &host, QTextStream &err)
{
    host.casillaQRZ = Activado(QStringLiteral("VerQRZ2"));
    host.casillaHam = Activado(QStringLiteral("VerQRZ"));
    bool ok = true;
    if (host.casillaHam && HasHamQTHCredentials()) {
        SetClaveHamQTH(HamQTHLogin(GetHamQTHUser(), GetHamQTHPass()));
        host.EstadoPanel(1, EsSesion(ClaveHamQTH()) ? QStringLiteral("HamQTH: ON")
                                                    : QStringLiteral("HamQTH: OFF"));
        if (!EsSesion(ClaveHamQTH())) {
            err << MensajeSinConexionCallbook(QStringLiteral("HamQTH")) << "\n";
            ok = false;
        }
    }
    if (host.casillaQRZ && HasQRZCredentials()) {
        SetClaveQRZ(QRZLogin(GetQRZUser(), GetQRZPass()));
        host.EstadoPanel(2, EsSesion(ClaveQRZ()) ? QStringLiteral("QRZ: ON") : QStringLiteral("QRZ: OFF"));
        if (!EsSesion(ClaveQRZ())) {
            err << MensajeSinConexionCallbook(QRZWebName()) << "\n";
            ok = false;
        }
    }
    return ok;
}

int Login(const QStringList &args)
{
    const QString servicio = args.value(0).toLower();
    if (args.size() != 1 || (servicio != QLatin1String("qrz") && servicio != QLatin1String("hamqth"))) {
        QTextStream(stderr) << "uso: orvtool callbook-login qrz|hamqth\n";
        return 2;
    }
    const bool qrz = servicio == QLatin1String("qrz");
    if (!(qrz ? HasQRZCredentials() : HasHamQTHCredentials()))
        QTextStream(stderr) << MensajeSinCredenciales(qrz ? QRZWebName() : QStringLiteral("HamQTH")) << "\n";
    const QString sesion =
        qrz ? QRZLogin(GetQRZUser(), GetQRZPass()) : HamQTHLogin(GetHamQTHUser(), GetHamQTHPass());
    QTextStream(stdout) << "keylen=" << sesion.size() << "\n";
    if (EsSesion(sesion))
        return 0;
    if (!sesion.isEmpty())
        QTextStream(stderr) << MensajeSinConexionCallbook(qrz ? QRZWebName() : QStringLiteral("HamQTH"))
                            << "\n";
    return 1;
}

int Fill(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 2 || args.at(1).trimmed().isEmpty()) {
        err << "uso: orvtool callbook-fill LIBRO.lbk NUMERAL\n";
        return 2;
    }
    const QString ruta = RutaLibro(args.at(0));
    const auto retencion = RetenerLibroParaVerbo(ruta);
    if (!retencion)
        return 1;
    HostHerramienta host;
    if (!Cargar(ruta, host.grid, err))
        return 1;
    const QString numeral = args.at(1).trimmed();
    const int fila = FilaDeNumeral(host.grid, numeral);
    if (fila <= 0) {
        err << "fila no encontrada: " << numeral << "\n";
        return 1;
    }
    HostInstalado instalado(host);
    const bool sesiones = Sesiones(host, err);
    const GridRow antes = host.grid.RowCells(fila);
    TDameDatosRemotos datos(fila, numeral);
    datos.Execute();
    for (const QString &aviso : datos.FAvisos)
        err << aviso << "\n";
    const int ahora = FilaDeNumeral(host.grid, numeral);
    if (host.grid.RowCells(ahora) != antes && !Guardar(ruta, host.grid, err))
        return 1;
    out << "fila=" << ahora << "\n";
    for (int col = kColNombre; col <= kColQslInfo; ++col)
        out << TitulosLog().at(col) << "=" << host.grid.Cells(col, ahora) << "\n";
    // A service that could not be asked or did not answer as itself.
    return sesiones && !datos.FFallo ? 0 : 1;
}

int Bulk(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "uso: orvtool callbook-bulk LIBRO.lbk\n";
        return 2;
    }
    if (!HasQRZCredentials()) {
        err << MensajeSinCredenciales(QRZWebName()) << "\n";
        return 1;
    }
    const QString ruta = RutaLibro(args.at(0));
    const auto retencion = RetenerLibroParaVerbo(ruta);
    if (!retencion)
        return 1;
    HostHerramienta host;
    if (!Cargar(ruta, host.grid, err))
        return 1;
    HostInstalado instalado(host);
    // The run logs in itself; the switches say which services take part.
    host.EstadoPanel(2, Activado(QStringLiteral("VerQRZ2")) ? QStringLiteral("QRZ: ON")
                                                            : QStringLiteral("QRZ: OFF"));
    host.EstadoPanel(1, Activado(QStringLiteral("VerQRZ")) ? QStringLiteral("HamQTH: ON")
                                                           : QStringLiteral("HamQTH: OFF"));
    const GridSnapshot antes = host.grid.Snapshot();
    TDescargaMasiva run;
    run.alProgreso = [&err](int pos, int max) {
        if (max > 0 && (pos == max || pos % 100 == 0))
            err << "fila " << pos << " de " << max << "\n" << Qt::flush;
    };
    run.Execute();
    if (host.grid.Snapshot().rows != antes.rows && !Guardar(ruta, host.grid, err))
        return 1;
    out << "filas=" << run.filas << " qrz=" << run.filasQRZ << " hamqth=" << run.filasHamQTH << "\n";
    // Lookups that failed are no success: said, and the exit tells.
    const QStringList fallos = run.TextoFallos();
    for (const QString &f : fallos)
        err << f << "\n";
    return fallos.isEmpty() ? 0 : 1;
}

} // namespace

static const OrvVerb regLogin("callbook-login", "qrz|hamqth", Login);
static const OrvVerb regFill("callbook-fill", "LIBRO.lbk NUMERAL", Fill);
static const OrvVerb regBulk("callbook-bulk", "LIBRO.lbk", Bulk);
