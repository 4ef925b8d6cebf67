// A main window made of plain values, standing in for the real one: the
// log-book windows and AbreLog write into it and the tests read it back.
#pragma once

#include "logbooks/log_book_host.h"
#include "logbooks/log_book_window.h"
#include "logbooks/log_header.h"
#include "logbooks/settings_dialog.h"

#include "orv_test.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTimer>

#include <map>
#include <memory>

// A minimal contact-file codec for the fake: the layout of the real file
// (counts, widths, cells column by column), strict about its numbers.
namespace fakelbk {

inline QStringList Titles()
{
    return {"Numeral",  "Distintivo", "UTC",         "Fecha",       "Banda",   "Modo",      "RST E.",   "RST R.",
            "DXCC",     "Cont.",      "CQ",          "ITU",         "Operador", "UNIX",     "QSL Env",  "QSL Rec",
            "QSL Vía",  "eQSL En.",   "eQSL Rc.",    "Nombre",      "Dirección 1", "Dirección 2", "C.P.", "País",
            "Locator",  "Email",      "QSL info",    "Comentarios", "Diplomas", "Frecuencia"};
}

using Rows = QList<QStringList>; // rows[row][col]

inline Rows EmptyLog()
{
    return {Titles(), QStringList(30)};
}

// A log with one contact per row given as {numeral, call, band, mode,
// operator, frequency}.
inline Rows LogWith(const QList<QStringList> &contacts)
{
    Rows rows{Titles()};
    for (const QStringList &c : contacts) {
        QStringList r(30);
        r[0] = c.value(0);
        r[1] = c.value(1);
        r[4] = c.value(2);
        r[5] = c.value(3);
        r[12] = c.value(4);
        r[29] = c.value(5);
        rows << r;
    }
    rows << QStringList(30);
    return rows;
}

inline QByteArray Encode(const Rows &rows)
{
    const int cols = rows.isEmpty() ? 0 : int(rows[0].size());
    QStringList lines{QString::number(cols), QString::number(rows.size()), QString::number(cols - 1)};
    for (int c = 0; c < cols; ++c)
        lines << "100";
    for (int c = 0; c < cols; ++c)
        for (const QStringList &r : rows)
            lines << r.value(c);
    QByteArray out;
    for (const QString &l : lines)
        out += l.toLatin1() + "\r\n";
    return out;
}

inline bool Decode(const QByteArray &bytes, Rows *rows)
{
    const QList<QByteArray> lines = bytes.split('\n');
    int i = 0;
    const auto next = [&](QString *s) {
        if (i >= lines.size())
            return false;
        *s = QString::fromLatin1(lines[i++]).remove('\r');
        return true;
    };
    QString s;
    bool ok1 = false, ok2 = false, ok3 = false;
    if (!next(&s))
        return false;
    const int cols = s.toInt(&ok1);
    if (!next(&s))
        return false;
    const int nrows = s.toInt(&ok2);
    if (!next(&s))
        return false;
    s.toInt(&ok3);
    if (!ok1 || !ok2 || !ok3 || cols < 0 || nrows < 0)
        return false;
    for (int c = 0; c < cols; ++c)
        if (!next(&s))
            return false;
    Rows out(nrows, QStringList(cols));
    for (int c = 0; c < cols; ++c)
        for (int r = 0; r < nrows; ++r)
            if (!next(&out[r][c]))
                return false;
    *rows = out;
    return true;
}

} // namespace fakelbk

// A current non-contest header: name, DME 28079, callsign, operators, the
// standard band list.
inline QStringList BookHeader(const QString &name, const QString &call, const QStringList &operators)
{
    QStringList l = CabeceraVacia();
    l[0] = name;
    l[1] = "28079";
    l[2] = call;
    l[3] = QString::number(operators.size());
    for (int i = 0; i < operators.size(); ++i)
        l[4 + i] = operators[i];
    l[14] = "No";
    for (int i = 15; i <= 18; ++i)
        l[i] = "0";
    l[19] = l[20] = "";
    l[21] = l[22] = l[23] = l[24] = "0";
    for (int i = 0; i < 21; ++i)
        l[52 + i] = BandasEstandar()[i];
    l[90] = l[91] = "0";
    return l;
}

class FakeHost : public LogBookHost {
public:
    CamposLibro campos;
    bool panelConcurso = false;
    QString textoPuntos = "000";
    TablaPuntos tabla;
    QStringList bandas = BandasEstandar();
    QString banda = "40M";
    QStringList modos = {"SSB", "CW", "AM", "FM", "RTTY", "PSK", "ROS", "SSTV", "FT4", "FT8", "FT2", "DVOICE", "OTRO"};
    QString modo = "SSB";
    QStringList operadores;
    QString operador;
    QString frecuencia;
    bool intercambioActivo = false, panelEntrada = false, orden = false;
    int enfocado = 0;
    QString etqNombre, etqIndicativo, etqDme, titulo = "Orv Desktop 64";
    fakelbk::Rows grid = fakelbk::EmptyLog();
    fakelbk::Rows pendiente;
    QString archivo;
    int cargado = 0, estadisticas = 0, confirmados = 0, recuentos = 0, borrados = 0;
    int fila = 1;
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
        tabla.at(0, 0) = "B";
        tabla.at(0, 1) = "P";
        tabla.at(0, 2) = "M";
        tabla.at(8, 0) = "T";
        tabla.at(8, 1) = "0";
        tabla.at(8, 2) = "0";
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
    void SetOperadores(const QStringList &ops) override
    {
        operadores = ops;
        operador = ops.value(0);
    }
    QString OperadorActual() const override { return operador; }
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
    QString VersionAplicacion() const override { return " 1.2.3.4"; }

    bool LeerContactos(const QString &ruta, QString *error) override
    {
        QFile f(ruta);
        if (!f.open(QIODevice::ReadOnly) || !fakelbk::Decode(f.readAll(), &pendiente)) {
            *error = "fichero de contactos dañado";
            return false;
        }
        return true;
    }
    void InstalarContactos() override
    {
        grid = pendiente;
        ++cargado;
    }
    void BorraLog() override
    {
        grid = fakelbk::EmptyLog();
        operador = operadores.value(0);
        ++borrados;
    }
    bool GuardarLogVacio(const QString &ruta, QString *error) override
    {
        vacios << ruta;
        if (!orvtest::WriteAll(ruta, fakelbk::Encode(fakelbk::EmptyLog()))) {
            *error = "no se puede escribir";
            return false;
        }
        return true;
    }
    int FilasLog() const override { return int(grid.size()); }
    QString CeldaLog(int c, int r) const override { return r < grid.size() ? grid[r].value(c) : QString(); }
    void SetCeldaLog(int c, int r, const QString &t) override { grid[r][c] = t; }
    void SeleccionarFila(int r) override { fila = r; }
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
        bandejas << QString("%1|%2|%3").arg(icono == (Form19 ? Form19->TrayIcon1 : nullptr)).arg(titulo_, mensaje);
    }

    bool RigConectado() const override { return rig; }
    bool ActivarApi(QString *error) override
    {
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
    orvtest::TempHome home;
    FakeHost host;
    std::unique_ptr<TForm4> form4 = std::make_unique<TForm4>();
    std::unique_ptr<TForm19> form19 = std::make_unique<TForm19>();

    QString logs(const QString &name) const { return home.file("logs/" + name); }
    // Writes a log book's two files.
    void WriteBook(const QString &name, const QStringList &header, const fakelbk::Rows &rows)
    {
        QDir().mkpath(home.file("logs"));
        ASSERT_TRUE(orvtest::WriteAll(logs(name + ".lbh"), (header.join("\r\n") + "\r\n").toLatin1()));
        ASSERT_TRUE(orvtest::WriteAll(logs(name + ".lbk"), fakelbk::Encode(rows)));
    }
    // Selects an entry of the log-book window's list.
    bool Select(const QString &entry)
    {
        const auto items = form19->ListBox1->findItems(entry, Qt::MatchExactly);
        if (items.isEmpty())
            return false;
        form19->ListBox1->setCurrentItem(items[0]);
        return true;
    }
};
