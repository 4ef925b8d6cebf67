// The contact editor over a main window made of plain values: a log grid
// and its contact file in a temporary program folder, the station link's
// real tombstones over that grid, and every other call of the editor
// recorded.
#pragma once

#include "orv_test.h"

#include "logbooks/contact_editor.h"
#include "logbooks/contact_editor_host.h"
#include "logcore/callsign_lookup.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "logcore/qso_key.h"
#include "platform/dialogs.h"
#include "platform/watchdog.h"
#include "stationlink/sync_link.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <memory>
#include <ostream>

// Puts the contact editor under test without the program's main window. The fake host answers the
// editor's questions from plain fields and notes its requests in lists and counters, while the
// fixture builds a three-contact log in the grid and on disk before each case. A tombstone request
// goes from the editor to the host and on to a real link object, which reads rows and flags back
// from that same host. The host is registered before the form is built and unregistered after the
// form is gone. PrintTo lets a failed comparison show a QString as quoted text.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// One object plays both the editor's host and the link's host, so the two see the same grid and
// the same flags. Cases set the fields before acting and read the records afterwards.
class FakeEditorHost : public TAnfitrionEditor, public TAnfitrionEnlace
{
  public:
    TStringGrid grid;
    QString archivo;
    bool esclavo = false, sincro = true, remoto = false, concurso = false, automaticos = false;
    // cola holds the texts queued for the link. llamadas holds the other noted calls with their
    // arguments in the order they came, so a case can compare the sequence as well as the content.
    QStringList cola, llamadas;
    int recuentos = 0;
    // The editor state when the message was queued and when the recount ran.
    int estadoAlEncolar = -1, estadoAlRecontar = -1;
    QList<QPair<int, QString>> remotos;
    // What "Descargar Info" does with the boxes; the call and band asked.
    std::function<void(TCamposCallbook &)> callbook;
    QStringList consultas;
    // Declared after the fields its callbacks read, so they exist before the link is constructed
    // and outlive it when the host is destroyed.
    TEnlaceSincro enlace{*this};

    // TAnfitrionEditor
    TStringGrid *RejillaLog() override { return &grid; }
    QString ArchivoLogActual() const override { return archivo; }
    bool EsEsclavo() override { return esclavo; }
    bool SincronizarMarcado() override { return sincro; }
    bool ProcesandoRemoto() override { return remoto; }
    void SincroEncolar(const QString &texto) override
    {
        // The state is taken at the moment of queuing, because it may have changed again by the
        // time the case looks.
        estadoAlEncolar = EstadoEditor();
        cola << texto;
    }
    void SincroAnotarEdicion(const QString &claveVieja, int fila, const QList<int> &columnas) override
    {
        // Noted first and then handed to the real link, so a case can check both the call and the
        // tombstones it leaves.
        llamadas << QStringLiteral("tumbas %1").arg(fila);
        enlace.SincroAnotarEdicion(claveVieja, fila, false, columnas);
    }
    void damedatos(const QString &i, const QString &b) override { llamadas << "damedatos " + i + " " + b; }
    void compruebapartereves(const QString &i) override { llamadas << "partereves " + i; }
    void VaciarListaIndicativos() override { llamadas << "vaciar lista"; }
    void ListaIndicativosEnVerde() override { llamadas << "verde"; }
    void ReiniciarBotonAnadir() override { llamadas << "boton"; }
    void RefrescarContactoActual(int fila, const QString &i, const QString &b) override
    {
        llamadas << QStringLiteral("contacto actual %1 ").arg(fila) + i + " " + b;
    }
    void dameconfirmados() override { llamadas << "confirmados"; }
    void ActualizarEstadisticas() override { llamadas << "estadisticas"; }
    bool DatosAutomaticosMarcados() override { return automaticos; }
    void DameDatosRemotos(int fila, const QString &id) override { remotos.append({fila, id}); }
    bool ConcursoVisible() override { return concurso; }
    void RecalcularConcursoDesdeLog() override
    {
        estadoAlRecontar = EstadoEditor();
        ++recuentos;
    }
    void ConsultarCallbook(const QString &indicativo, const QString &banda, TCamposCallbook &campos) override
    {
        consultas << indicativo + " " + banda;
        // An unset std::function throws when called; without this test every case would have to
        // provide a callbook.
        if (callbook)
            callbook(campos);
    }
    QWidget *VentanaPrincipal() override { return nullptr; }

    // TAnfitrionEnlace
    QString ClaveQSOFila(int fila) const override
    {
        // Row 0 holds the titles and the last row is the entry row, so neither has a key. With the
        // five rows of SetUp only rows 1 to 3 give one, and any other row gives an empty string.
        return fila >= 1 && fila <= grid.RowCount() - 2 ? ClaveQSO(grid, fila) : QString();
    }
    bool SincronizarMarcado() const override { return sincro; }
    bool MasterMarcado() const override { return false; }
    bool EsclavoMarcado() const override { return esclavo; }
    void SetPanelEstado(int, const QString &) override {}
    void AvisoBandeja(const QString &, const QString &, int) override {}
};

class EditorTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // Loaded once for the whole suite and taken out in TearDownTestSuite, since the cases
        // share the same tables.
        InstalarTablasReferencia(TReferenceTables::LoadFromFolder(orvtest::BinDir()));
    }
    static void TearDownTestSuite() { InstalarTablasReferencia(nullptr); }

    void SetUp() override
    {
        // The folder has to be there before SaveStringGrid writes the contact file into it.
        QDir(home.path()).mkpath("logs");
        host.archivo = home.file("logs/PRUEBA.lbk");
        PrepararRejillaLog(host.grid);
        const char *filas[][7] = {
            {"00001", "EA1AAA", "07:09", "2024/05/03", "40M", "SSB", "7.100"},
            {"00002", "EA2BBB", "08:15", "2024/05/03", "20M", "FT8", "14.074"},
            {"00003", "EA3CCC", "09:30", "2024/05/04", "11M", "AM", "27.155"},
        };
        // Three contacts plus the title row and the entry row.
        host.grid.SetRowCount(5);
        for (int r = 1; r <= 3; ++r) {
            // Same order as the seven texts of each entry in filas; changing one list means
            // changing the other.
            const int cols[] = {kColNumeral, kColDistintivo, kColUtc,       kColFecha,
                                kColBanda,   kColModo,       kColFrecuencia};
            for (int k = 0; k < 7; ++k)
                host.grid.SetCell(cols[k], r, QString::fromUtf8(filas[r - 1][k]));
            host.grid.SetCell(kColRstE, r, "59");
            host.grid.SetCell(kColRstR, r, "57");
            for (int c : {kColQslEnv, kColQslRec, kColEqslEn, kColEqslRc})
                host.grid.SetCell(c, r, "N");
        }
        host.grid.SetCell(kColNumeral, 4, ">>");
        // Grid and file start out equal, so a later difference in Fichero comes from the case
        // itself.
        SaveStringGrid(host.grid, host.archivo);
        // A sleeper that returns at once, so pauses made through it take no time.
        SetLogSaveSleepForTests([](int) {});
        SetAnfitrionEditor(&host);
        form = std::make_unique<TForm5>();
    }
    void TearDown() override
    {
        // The form goes while its host is still registered, and only then is the host withdrawn.
        // The editor state is global to the process, so it is zeroed for the next case.
        form.reset();
        SetAnfitrionEditor(nullptr);
        SetLogSaveSleepForTests(nullptr);
        MarcarEstadoEditor(0, 0);
    }

    // The edit command on row `fila`: the editor loaded and shown.
    void Abrir(int fila)
    {
        form->Cargar(DatosEditorDeFila(host.grid, fila), fila);
        form->show();
    }
    void Guardar() { form->SpeedButton2Click(); }
    QList<GridRow> Fichero() const
    {
        // Reads into a grid of its own, leaving host.grid alone. An empty list can mean that the
        // file could not be read.
        TStringGrid g(0, 0);
        return ReadLbkFile(host.archivo, g).ok ? g.Snapshot().rows : QList<GridRow>();
    }
    // Looks for pure red in the Base role; another shade counts as not red.
    bool Rojo(QWidget *w) const { return w->palette().color(QPalette::Base) == QColor(Qt::red); }

    // Members are destroyed in reverse order: the form, then the host, then the temporary folder.
    orvtest::TempHome home;
    FakeEditorHost host;
    std::unique_ptr<TForm5> form;
};
