// A main window made of plain values, standing in for the real one: the
// log-book windows and AbreLog write into it and the tests read it back.
#pragma once

#include "logbooks/log_book_contacts.h"
#include "logbooks/log_book_host.h"
#include "logbooks/log_book_window.h"
#include "logbooks/log_header.h"
#include "logbooks/settings_dialog.h"
#include "logcore/lbk_file.h"
#include "logcore/log_columns.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"

#include "orv_test.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTimer>

#include <map>
#include <memory>

// Selects an entry of the log-book window's list; false when it is not
// listed.
inline bool SelectEntry(TForm19 &window, const QString &entry)
{
    // The whole text has to match, extension included: "DX.lbh" finds the entry and "DX" does not.
    const auto items = window.ListBox1->findItems(entry, Qt::MatchExactly);
    if (items.isEmpty())
        return false;
    window.ListBox1->setCurrentItem(items[0]);
    return true;
}

// Log grids and contact files for the cases.
namespace fakelbk
{

// The log grid of an empty log book.
inline TStringGrid EmptyLog()
{
    TStringGrid g;
    PrepararRejillaLog(g);
    return g;
}

// A log with one contact per row given as {numeral, call, band, mode,
// operator, frequency}.
inline TStringGrid LogWith(const QList<QStringList> &contacts)
{
    TStringGrid g = EmptyLog();
    // One row more for the titles and one for the entry row, so three contacts make five rows.
    // Contact i goes to row i + 1.
    g.SetRowCount(int(contacts.size()) + 2);
    for (int i = 0; i < contacts.size(); ++i) {
        const QStringList &c = contacts[i];
        const int cols[] = {kColNumeral, kColDistintivo, kColBanda, kColModo, kColOperador, kColFrecuencia};
        // value(k) gives an empty string past the end of the list, so a contact may be given with
        // fewer than six texts.
        for (int k = 0; k < 6; ++k)
            g.SetCell(cols[k], i + 1, c.value(k));
    }
    return g;
}

// Works in memory. WriteBook puts these bytes on disk itself, so preparing a book does not go
// through the save code.
inline QByteArray Encode(const TStringGrid &g)
{
    return EncodeLbk(g.Snapshot());
}

// The rows of a contact file; empty when it cannot be read.
inline QList<GridRow> Decode(const QString &path)
{
    // Uses a grid of its own, so reading a file back does not disturb the host's grid.
    TStringGrid g(0, 0);
    return ReadLbkFile(path, g).ok ? g.Snapshot().rows : QList<GridRow>();
}

} // namespace fakelbk

// A current non-contest header: name, DME 28079, callsign, operators, the
// standard band list.
inline QStringList BookHeader(const QString &name, const QString &call, const QStringList &operators)
{
    // The entries below are assigned by index up to 91, so the list has to come back from
    // CabeceraVacia already that long.
    QStringList l = CabeceraVacia();
    l[0] = name;
    l[1] = "28079";
    l[2] = call;
    // The count sits in entry 3 and the names follow from entry 4. Ten names fill entries 4 to 13;
    // an eleventh would land in entry 14 and be overwritten by the "No" below.
    l[3] = QString::number(operators.size());
    for (int i = 0; i < operators.size(); ++i)
        l[4 + i] = operators[i];
    // This entry says whether the book is a contest; ContestHeaderFor puts "Si" here.
    l[14] = "No";
    for (int i = 15; i <= 18; ++i)
        l[i] = "0";
    l[19] = l[20] = "";
    l[21] = l[22] = l[23] = l[24] = "0";
    // Twenty-one bands take entries 52 to 72. Cases that want a shorter list put "--" in those
    // they do not use.
    for (int i = 0; i < 21; ++i)
        l[52 + i] = BandasEstandar()[i];
    l[90] = l[91] = "0";
    return l;
}

// Setters store their argument and getters give it back, while actions raise a counter, so a case
// sees both the final state and how often something ran. It registers itself as the process-wide
// host for as long as it lives.
class FakeHost : public LogBookHost
{
  public:
    CamposLibro campos;
    bool panelConcurso = false;
    QString textoPuntos = "000";
    TablaPuntos tabla;
    QStringList bandas = BandasEstandar();
    QString banda = "40M";
    QStringList modos = {"SSB",  "CW",  "AM",  "FM",  "RTTY",   "PSK", "ROS",
                         "SSTV", "FT4", "FT8", "FT2", "DVOICE", "OTRO"};
    QString modo = "SSB";
    QStringList operadores;
    QString operador;
    QString frecuencia;
    bool intercambioActivo = false, panelEntrada = false, orden = false;
    int enfocado = 0;
    QString etqNombre, etqIndicativo, etqDme, titulo = "Orv Desktop 64";
    TStringGrid grid = fakelbk::EmptyLog();
    // Contacts that have been read but not yet put into grid. LeerContactos fills it and
    // InstalarContactos empties the result into the grid, which lets an open fail between the two
    // steps with the old log still shown.
    ContactosAparte aparte;
    QString archivo;
    // cargado goes up both in InstalarContactos and in MarcarLogCargado, so it does not tell the
    // two apart.
    int cargado = 0, estadisticas = 0, confirmados = 0, recuentos = 0, borrados = 0;
    int fila = 1;
    // Reading a menu that was not set through operator[] gives false, so EXPECT_FALSE on an entry
    // passes both when it was disabled and when it was not touched.
    std::map<MenuLibro, bool> activo, marcado;
    std::map<int, QString> paneles;
    QStringList bandejas;
    bool rig = false;
    bool apiFalla = false;
    int apiActivada = 0, apiDesactivada = 0, enlaceTerminado = 0;
    int nube = 0, copia = 0, master = 0;
    QStringList vacios; // contact files written empty

    FakeHost()
    {
        // The fixed labels of the score table: the column heads in row 0 and the totals row 8. An
        // open that loads a table has to leave the labels in place.
        tabla.at(0, 0) = "B";
        tabla.at(0, 1) = "P";
        tabla.at(0, 2) = "M";
        tabla.at(8, 0) = "T";
        tabla.at(8, 1) = "0";
        tabla.at(8, 2) = "0";
        // The windows look the host up globally, so it must be constructed before them;
        // LogBookFixture declares it first for that reason.
        SetLogBookHost(this);
    }
    ~FakeHost() override { SetLogBookHost(nullptr); }

    CamposLibro Campos() const override { return campos; }
    void SetCampos(const CamposLibro &c) override { campos = c; }
    void SetPanelConcurso(bool v) override { panelConcurso = v; }
    void SetTextoPuntos(const QString &t) override { textoPuntos = t; }
    TablaPuntos TablaConcurso() const override { return tabla; }
    void SetTablaConcurso(const TablaPuntos &t) override { tabla = t; }
    void RecalcularConcursoDesdeLog() override { ++recuentos; }

    QStringList ListaBandas() const override { return bandas; }
    void SetListaBandas(const QStringList &items, int sel) override
    {
        bandas = items;
        // A selection outside the list, such as -1, leaves the current band empty.
        banda = sel >= 0 && sel < items.size() ? items[sel] : QString();
    }
    QString BandaActual() const override { return banda; }
    void SetBandaActual(const QString &b) override { banda = b; }
    QStringList ListaModos() const override { return modos; }
    void SetListaModos(const QStringList &items, int sel) override
    {
        modos = items;
        modo = sel >= 0 && sel < items.size() ? items[sel] : QString();
    }
    void SetModoActual(const QString &m) override { modo = m; }
    void PonerInformesDeModo() override {}
    void SetOperadores(const QStringList &ops) override
    {
        operadores = ops;
        // The first operator becomes the current one; an empty list clears it.
        operador = ops.value(0);
    }
    QString OperadorActual() const override { return operador; }
    // Upper-cases what it is given, so "ea4op" from a contact is read back as "EA4OP".
    void SetOperadorActual(const QString &o) override { operador = o.toUpper(); }
    void SetFrecuencia(const QString &f) override { frecuencia = f; }
    void SetIntercambioActivo(bool a) override { intercambioActivo = a; }
    void SetPanelEntradaActivo(bool a) override { panelEntrada = a; }
    void SetOrdenActivo(bool a) override { orden = a; }
    void EnfocarIndicativo() override { ++enfocado; }
    void SetEtiquetasLibro(const QString &n, const QString &i, const QString &d) override
    {
        etqNombre = n;
        etqIndicativo = i;
        etqDme = d;
    }
    void SetTitulo(const QString &t) override { titulo = t; }

    bool LeerContactos(const QString &ruta, QString *error) override
    {
        // Reads into aparte, not into the log on show; the contacts appear with InstalarContactos.
        return aparte.Leer(ruta, grid, error);
    }
    void InstalarContactos() override
    {
        aparte.Instalar(grid);
        ++cargado;
    }
    void BorraLog() override
    {
        ::BorraLog(grid, ColumnasVisiblesPorDefecto());
        // An emptied log goes back to the first operator, or to none when the list is empty.
        operador = operadores.value(0);
        ++borrados;
    }
    bool GuardarLogVacio(const QString &ruta, QString *error) override
    {
        // Noted before the write, so the path is in the list even when the write fails.
        vacios << ruta;
        return EscribirLogVacio(ruta, grid, ColumnasVisiblesPorDefecto(), error);
    }
    int FilasLog() const override { return grid.RowCount(); }
    QString CeldaLog(int c, int r) const override { return grid.Cells(c, r); }
    void SetCeldaLog(int c, int r, const QString &t) override { PonerCeldaLog(grid, c, r, t); }
    void SeleccionarFila(int r) override
    {
        // Kept in the grid and in fila as well, because the cases check fila.
        grid.SetRow(r);
        fila = r;
    }
    QString ArchivoLogActual() const override { return archivo; }
    void SetArchivoLogActual(const QString &r) override { archivo = r; }
    void MarcarLogCargado() override { ++cargado; }
    void ActualizarEstadisticas() override { ++estadisticas; }
    void dameconfirmados() override { ++confirmados; }

    void SetMenuActivo(MenuLibro m, bool a) override { activo[m] = a; }
    void SetMenuMarcado(MenuLibro m, bool a) override { marcado[m] = a; }
    void SetPanelEstado(int p, const QString &t) override { paneles[p] = t; }
    void MensajeTray(QSystemTrayIcon *icono, const QString &titulo_, const QString &mensaje) override
    {
        // Recorded as "1|title|message" when the icon is the log-book window's own and as
        // "0|title|message" otherwise. Form19 may be null, hence the inner test.
        bandejas
            << QString("%1|%2|%3").arg(icono == (Form19 ? Form19->TrayIcon1 : nullptr)).arg(titulo_, mensaje);
    }

    bool RigConectado() const override { return rig; }
    bool ActivarApi(QString *error) override
    {
        // Counts attempts, so a start that fails through apiFalla is counted too. The caller must
        // pass a valid error pointer in that case.
        ++apiActivada;
        if (apiFalla)
            *error = "puerto ocupado";
        return !apiFalla;
    }
    void DesactivarApi() override { ++apiDesactivada; }
    void TerminarEnlace() override { ++enlaceTerminado; }
    void ImportarNube() override { ++nube; }
    void RecuperarCopiaSeguridad() override { ++copia; }
    void DescargaMaster() override { ++master; }
};

// A program folder of its own with the two log-book windows and the fake
// main window, as the start-up creates them.
struct LogBookFixture : ::testing::Test {
    // The order matters: the folder and the registered host exist before the two windows are
    // built, and the windows are destroyed before either of them.
    orvtest::TempHome home;
    FakeHost host;
    std::unique_ptr<TForm4> form4 = std::make_unique<TForm4>();
    std::unique_ptr<TForm19> form19 = std::make_unique<TForm19>();

    QString logs(const QString &name) const { return home.file("logs/" + name); }
    // Writes a log book's two files.
    void WriteBook(const QString &name, const QStringList &header, const TStringGrid &rows)
    {
        QDir().mkpath(home.file("logs"));
        // The header is written as Latin-1 lines ended by CR LF, the last one included. A failed
        // ASSERT leaves this helper only; the case that called it goes on.
        ASSERT_TRUE(orvtest::WriteAll(logs(name + ".lbh"), (header.join("\r\n") + "\r\n").toLatin1()));
        ASSERT_TRUE(orvtest::WriteAll(logs(name + ".lbk"), fakelbk::Encode(rows)));
    }
    bool Select(const QString &entry) { return SelectEntry(*form19, entry); }
};
