// orvtool editar-contacto LIBRO.lbk FILA CONTROL=VALOR ...: loads row FILA
// of the contact file into the contact editor as the edit command does,
// sets the named controls, presses "&Guardar" with "Sincronizar" ticked
// and writes the file. Prints the message queued for the other stations as
// one line (nothing when none). A refused save prints its Spanish message
// on stderr, exits 1 and leaves the file untouched.
//
// Controls: Edit1-Edit12 and Edit14, MaskEdit1, MaskEdit2, ComboBox1-3
// (set as the program sets them: giving ComboBox1 does not empty the
// frequency), Memo3 ("\n" stands for a line break), ListBox1 (references
// joined by "|"), CheckBox1-CheckBox4 ("1" or "0"). The reference tables
// are the program's (program folder first); no link, callbook or contest is reached.
#include "tool_book_hold.h"
#include "verbs.h"

#include "logcore/shipped_tables.h"

#include "logbooks/contact_editor.h"
#include "logbooks/contact_editor_host.h"
#include "logcore/callsign_lookup.h"
#include "logcore/log_save.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTextStream>

#include <memory>

namespace
{

class TAnfitrionHerramienta : public TAnfitrionEditor
{
  public:
    TStringGrid grid;
    QString archivo;
    QStringList cola;

    TStringGrid *RejillaLog() override { return &grid; }
    QString ArchivoLogActual() const override { return archivo; }
    bool EsEsclavo() override { return false; }
    bool SincronizarMarcado() override { return true; }
    bool ProcesandoRemoto() override { return false; }
    void SincroEncolar(const QString &texto) override { cola << texto; }
    void SincroAnotarEdicion(const QString &, int, const QList<int> &) override {}
    void damedatos(const QString &, const QString &) override {}
    void compruebapartereves(const QString &) override {}
    void VaciarListaIndicativos() override {}
    void ListaIndicativosEnVerde() override {}
    void ReiniciarBotonAnadir() override {}
    void RefrescarContactoActual(int, const QString &, const QString &) override {}
    void dameconfirmados() override {}
    void ActualizarEstadisticas() override {}
    bool DatosAutomaticosMarcados() override { return false; }
    void DameDatosRemotos(int, const QString &) override {}
    bool ConcursoVisible() override { return false; }
    void RecalcularConcursoDesdeLog() override {}
    void ConsultarCallbook(const QString &, const QString &, TCamposCallbook &) override {}
    QWidget *VentanaPrincipal() override { return nullptr; }
};

// Sets one control; false with *error for an unknown control or value.
bool PonerControl(TForm5 &f, const QString &nombre, const QString &valor, QString *error)
{
    static const QRegularExpression cajas(QStringLiteral("^(Edit([1-9]|1[0-2]|14)|MaskEdit[12])$"));
    static const QRegularExpression combos(QStringLiteral("^ComboBox[1-3]$"));
    static const QRegularExpression casillas(QStringLiteral("^CheckBox[1-4]$"));
    if (cajas.match(nombre).hasMatch()) {
        f.findChild<QLineEdit *>(nombre)->setText(valor);
    } else if (combos.match(nombre).hasMatch()) {
        f.findChild<QComboBox *>(nombre)->setCurrentText(valor);
    } else if (casillas.match(nombre).hasMatch()) {
        if (valor != QLatin1String("1") && valor != QLatin1String("0")) {
            *error = nombre + QStringLiteral(" admite \"1\" o \"0\", no \"") + valor + QLatin1Char('"');
            return false;
        }
        f.findChild<QCheckBox *>(nombre)->setChecked(valor == QLatin1String("1"));
    } else if (nombre == QLatin1String("Memo3")) {
        QString texto = valor;
        f.Memo3->setPlainText(texto.replace(QLatin1String("\\n"), QLatin1String("\n")));
    } else if (nombre == QLatin1String("ListBox1")) {
        f.ListBox1->clear();
        if (!valor.isEmpty())
            f.ListBox1->addItems(valor.split(QLatin1Char('|')));
    } else {
        *error = QStringLiteral("Control desconocido: ") + nombre;
        return false;
    }
    return true;
}

int run(const QStringList &args)
{
    // stderr carries the refusal alone: the platform's own notices go.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    QTextStream err(stderr);
    QTextStream out(stdout);
    if (args.size() < 2) {
        err << "uso: orvtool editar-contacto LIBRO.lbk FILA CONTROL=VALOR ...\n";
        return 2;
    }
    bool numero = false;
    const int fila = args.at(1).toInt(&numero);
    QList<QPair<QString, QString>> valores;
    for (const QString &a : args.mid(2)) {
        const qsizetype igual = a.indexOf(QLatin1Char('='));
        if (igual <= 0) {
            err << "Se esperaba CONTROL=VALOR: " << a << "\n";
            return 2;
        }
        valores.append({a.left(igual), a.mid(igual + 1)});
    }

    // The program's tables: the program folder's, else those beside orvtool.
    InstalarTablasReferencia(CargarTablasEnviadas());
    TAnfitrionHerramienta host;
    host.archivo = QFileInfo(args.at(0)).absoluteFilePath();
    const auto retencion = RetenerLibroParaVerbo(host.archivo);
    if (!retencion)
        return 1;
    try {
        LoadStringGrid(host.grid, host.archivo, false);
    } catch (const LogFileError &e) {
        err << e.message() << "\n";
        return 1;
    }
    if (!numero || fila < 1 || fila > host.grid.RowCount() - 2) {
        err << "La fila " << args.at(1) << " no es un contacto del log.\n";
        return 1;
    }

    SetAnfitrionEditor(&host);
    orv::DialogRecorder mensajes;
    auto editor = std::make_unique<TForm5>();
    editor->Cargar(DatosEditorDeFila(host.grid, fila), fila);
    editor->show();
    for (const auto &[nombre, valor] : valores) {
        QString error;
        if (!PonerControl(*editor, nombre, valor, &error)) {
            err << error << "\n";
            SetAnfitrionEditor(nullptr);
            return 2;
        }
    }
    editor->SpeedButton2Click();
    const QString motivo = editor->MotivoRechazo();
    editor.reset();
    SetAnfitrionEditor(nullptr);
    if (!motivo.isEmpty()) {
        err << QString(motivo).replace(QLatin1String("\r\n"), QLatin1String("\n")) << "\n";
        return 1;
    }
    for (const QString &m : host.cola)
        out << m << "\n";
    return 0;
}

} // namespace

static const OrvVerb reg("editar-contacto", "LIBRO.lbk FILA CONTROL=VALOR ...", run, true);
