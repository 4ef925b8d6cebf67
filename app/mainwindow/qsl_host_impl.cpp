// The QSL windows' host over the main window: its log grid, the entry
// panel's own-callsign box, the log book's callsign label, the log book's
// background save and the contact editor's "QSL Enviada" box. The main
// window installs it when it is created (InstalarAnfitrionQsl(this));
// InstalarAnfitrionQsl(nullptr) removes it. The main window's label queue
// commands are here too.
#include "mainwindow/main_window.h"
#include "mainwindow/placeholders.h"
#include "qslprint/qsl_host.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>

namespace
{

class TAnfitrionQslPrincipal : public TQslHost
{
  public:
    QPointer<TForm1> ventana;

    TStringGrid *RejillaLog() override { return ventana ? &ventana->StringGrid1 : nullptr; }
    QString IndicativoPropio() const override
    {
        return ventana && ventana->ComboBox3 ? ventana->ComboBox3->currentText() : QString();
    }
    QString IndicativoLibro() const override
    {
        return ventana && ventana->Label40 ? ventana->Label40->text() : QString();
    }
    void GuardarLog() override
    {
        if (ventana && !ventana->ArchivoLogActual.trimmed().isEmpty())
            ventana->Libro.GuardarEnSegundoPlano();
    }
    void MarcarQslEnviadaEnEditor() override
    {
        if (!Form5)
            return;
        if (auto *qslEnviada = Form5->findChild<QCheckBox *>(QStringLiteral("CheckBox1")))
            qslEnviada->setChecked(true);
    }
};

} // namespace

void InstalarAnfitrionQsl(TForm1 *ventana)
{
    static TAnfitrionQslPrincipal anfitrion;
    anfitrion.ventana = ventana;
    SetQslHostPrograma(ventana ? &anfitrion : nullptr);
}

void TForm1::EnviaraColadeImpresin1Click()
{
    if (Form28)
        Form28->EnviarContacto(StringGrid1, Label40->text());
}

void TForm1::GeneraretiquetasdeQSL1Click()
{
    if (Form28)
        Form28->EtiquetarLibro(StringGrid1, Label40->text());
}

void TForm1::LimipiarColadeImpresin1Click()
{
    if (Form28)
        Form28->LimpiarDesdeMenu();
}
