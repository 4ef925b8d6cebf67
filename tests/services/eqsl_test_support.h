// The eQSL, MyeQSL and Nimbalog services' stand-ins for the tests: the club
// fake server (TLS on 127.0.0.1) answers every path; the program folder's
// addresses point at it; a host records what the windows and uploads ask
// of the main window over a small log book of its own.
#pragma once

#include "club_test_support.h"

#include "logcore/log_columns.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "platform/credentials.h"
#include "services/eqsl/eqsl_host.h"
#include "services/service_worker.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

namespace eqsltest
{

using clubtest::FakeClub;

// The club's program folder, with the eQSL and MyeQSL hosts and the
// Nimbalog address at the fake.
class EntornoEqsl
{
  public:
    // The club folder is set up in the initialiser, before the body writes the addresses, because
    // they belong in that folder's settings.
    explicit EntornoEqsl(const FakeClub &f) : club_(f)
    {
        // The first two keys hold only the host, to which the services add their own paths; the
        // Nimbalog key holds the complete script address.
        grabakeys({{QStringLiteral("eQSLURL"), f.Url()},
                   {QStringLiteral("MyeQSLWeb"), f.Url()},
                   {QStringLiteral("NimbalogURL"), f.Url() + QStringLiteral("/api_qso.php")}});
    }
    QString Logs(const QString &nombre = QString()) const { return club_.Logs(nombre); }
    QString Archivo(const QString &nombre) const { return club_.Archivo(nombre); }

  private:
    clubtest::EntornoClub club_;
};

// The tests fill this from brace lists, so the order of the fields matters. A list may stop after
// modo: the reports then become "59" and the frequency "14.200".
struct Qso {
    QString numeral, call, hora, fecha, banda, modo, rstE = QStringLiteral("59"), rstR = QStringLiteral("59");
    QString frec = QStringLiteral("14.200");
};

// The log grid with these contacts and its entry row.
inline void PonerLog(TStringGrid &g, const QList<Qso> &qsos)
{
    // Clearing first lets a test fill the same grid again without keeping marks or rows from
    // before.
    VaciarRejillaLog(g, ColumnasVisiblesPorDefecto());
    // Two rows more than contacts: the heading at row 0 and the blank entry row at the end. Three
    // contacts give five rows, with the contacts in rows 1 to 3.
    g.SetRowCount(int(qsos.size()) + 2);
    for (int i = 0; i < qsos.size(); ++i) {
        const Qso &q = qsos[i];
        const int r = i + 1;
        g.SetCell(kColNumeral, r, q.numeral);
        g.SetCell(kColDistintivo, r, q.call);
        g.SetCell(kColUtc, r, q.hora);
        g.SetCell(kColFecha, r, q.fecha);
        g.SetCell(kColBanda, r, q.banda);
        g.SetCell(kColModo, r, q.modo);
        g.SetCell(kColRstE, r, q.rstE);
        g.SetCell(kColRstR, r, q.rstR);
        g.SetCell(kColFrecuencia, r, q.frec);
        // The QSL columns start as "N", so a "Y" found later was put there by the code under test.
        for (int c : {kColQslEnv, kColQslRec, kColEqslEn, kColEqslRc})
            g.SetCell(c, r, QStringLiteral("N"));
    }
}

// The row holding the contact with this number; -1.
inline int FilaDe(const TStringGrid &g, const QString &numeral)
{
    // Leaves out the heading and the entry row. Tests look contacts up by number because sorting
    // or deleting changes the row but not the number.
    for (int r = 1; r <= g.RowCount() - 2; ++r)
        if (g.Cells(kColNumeral, r) == numeral)
            return r;
    return -1;
}

// Opens no windows: requests to the main window are counted or stored for the test to compare. The
// flags hayLibro, internet and opcionMyeQSL are the answers a test can change before it calls the
// code.
class FakeEqslHost : public EqslHost
{
  public:
    TStringGrid grid{30, 2};
    QString archivo;
    bool hayLibro = true;
    bool internet = true;
    bool opcionMyeQSL = false;
    int guardados = 0, guardadosFondo = 0, confirmados = 0, serviciosEQSL = 0, dialogoServicios = 0;
    int avisosEQSL = 0, avisosMyeQSL = 0, marcasEditor = 0, descargaEditor = 0;
    int esperas = 0, esperasCerradas = 0, errorConexion = 0;
    QStringList paneles; // "n:texto"
    QStringList respuestasEQSL, respuestasMyeQSL, bandejas;
    QStringList accesoCopiado;

    // A null grid stands for no open log book.
    TStringGrid *RejillaLog() override { return hayLibro ? &grid : nullptr; }
    bool GuardarLog(QString *error) override
    {
        // Counted before anything else, so guardados is the number of attempts, including failed
        // ones and those without a file.
        ++guardados;
        // Without a file name the save succeeds and writes nothing, which serves tests that look
        // only at the grid.
        if (archivo.isEmpty())
            return true;
        try {
            SaveStringGrid(grid, archivo);
            return true;
        } catch (const LogFileError &e) {
            // The exception ends here and becomes a false result; its text is passed on only if
            // the caller gave somewhere to put it.
            if (error)
                *error = e.message();
        }
        return false;
    }
    void GuardarLogEnSegundoPlano() override
    {
        // Saves at once on the calling thread, so a test can read the file straight afterwards.
        // Such a save raises guardados as well, and its error text is dropped.
        ++guardadosFondo;
        QString e;
        GuardarLog(&e);
    }
    void EstadoPanel(int panel, const QString &texto) override
    {
        // Adds to a history instead of replacing the text, so earlier messages can still be
        // checked.
        paneles << QString::number(panel) + QLatin1Char(':') + texto;
    }
    QString Panel(int panel) const
    {
        // The colon belongs to the prefix, so that panel 1 does not pick up the texts of panel 12.
        // The search runs from the newest entry back and gives an empty string for a panel that
        // was not written.
        const QString p = QString::number(panel) + QLatin1Char(':');
        for (qsizetype i = paneles.size() - 1; i >= 0; --i)
            if (paneles[i].startsWith(p))
                return paneles[i].mid(p.size());
        return QString();
    }
    void ActualizarConfirmados() override { ++confirmados; }
    bool HayInternet() override { return internet; }
    void MostrarServiciosExternosEQSL() override { ++serviciosEQSL; }
    void MostrarDialogoServicios() override { ++dialogoServicios; }
    void SetErrorConexionServicios(int v) override { errorConexion = v; }
    void CopiarAccesoEQSL(const QString &u, const QString &p, const QString &c) override
    {
        accesoCopiado = {u, p, c};
    }
    void PonerRespuestaEQSL(const QString &t) override { respuestasEQSL << t; }
    void PonerRespuestaMyeQSL(const QString &t) override
    {
        respuestasMyeQSL << t;
        // The base class still gets the reply, so its own handling runs in the tests as well.
        EqslHost::PonerRespuestaMyeQSL(t);
    }
    void AvisoEQSLAnadido() override { ++avisosEQSL; }
    void AvisoMyeQSLEnviada() override { ++avisosMyeQSL; }
    void MarcarEditorEqslRecibida() override { ++marcasEditor; }
    void HabilitarDescargaMyeQSLEditor() override { ++descargaEditor; }
    bool OpcionEnviarMyeQSL() override { return opcionMyeQSL; }
    void MostrarEspera() override { ++esperas; }
    void CerrarEspera() override { ++esperasCerradas; }
    void MensajeTray(QSystemTrayIcon *, const QString &titulo, const QString &mensaje) override
    {
        bandejas << titulo + QLatin1Char('|') + mensaje;
    }
};

// Installs the host for as long as this object lives. It must be declared after the host, so that
// it is destroyed first.
class HostInstalado
{
  public:
    explicit HostInstalado(FakeEqslHost &h) { SetEqslHost(&h); }
    ~HostInstalado()
    {
        // A worker that is still running may report to the host, so the threads get up to 30
        // seconds to finish before the pointer is cleared.
        EsperarHilosServicio(30000);
        SetEqslHost(nullptr);
    }
    // Destroying a copy would uninstall the host while the original still counts on it.
    HostInstalado(const HostInstalado &) = delete;
    HostInstalado &operator=(const HostInstalado &) = delete;
};

// The eQSL access of the tests: stored user, password and comment.
inline void GuardarAccesoEQSLPrueba(const QString &usuario, const QString &clave,
                                    const QString &comentario = QString())
{
    // User and comment are ordinary settings; the password is stored separately as a secret.
    grabakeys({{QStringLiteral("eQSLUser"), usuario}, {QStringLiteral("eQSLComment"), comentario}});
    orv::GrabaSecreto(QStringLiteral("eQSLPass"), clave);
}

inline QByteArray Png(int ancho = 40, int alto = 30, QColor color = Qt::darkGreen)
{
    QImage i(ancho, alto, QImage::Format_RGB32);
    i.fill(color);
    QByteArray bytes;
    // The buffer writes into bytes, so the picture is encoded in memory and needs no file.
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    i.save(&b, "PNG");
    return bytes;
}

} // namespace eqsltest
