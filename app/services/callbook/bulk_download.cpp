/*
 * Looks up the contacts of the open log at QRZ and HamQTH and fills in the answers, with a small
 * progress window. TForm47 creates a TDescargaMasiva, which notes number and call sign of each
 * contact, and Start runs a copy of it through LanzarHiloCallbook. Execute does the lookups there
 * and goes through EnHiloUiYEspera when it touches the log grid or the window. The window and the
 * running copy share the stop flag parar; progress and the end come back through two callbacks.
 */
#include "services/callbook/bulk_download.h"

#include "logcore/geodesy.h"
#include "logcore/log_grid.h"
#include "platform/dialogs.h"
#include "platform/text_codec.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_fill.h"
#include "services/callbook/callbook_host.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>

TForm47 *Form47 = nullptr;

namespace
{

// The row of a contact, if it is still the same contact.
int FilaDeContacto(const TStringGrid &g, const QString &numeral, const QString &indicativo)
{
    // The number alone is not enough, because the log may have changed since the list was made;
    // the call sign must match as well. Row 0 holds the titles and is never a contact.
    const int fila = FilaDeNumeral(g, numeral);
    return fila > 0 && g.Cells(kColDistintivo, fila) == indicativo ? fila : -1;
}

} // namespace

TDescargaMasiva::TDescargaMasiva()
{
    credQRZ_ = HasQRZCredentials();
    credHam_ = HasHamQTHCredentials();
    CallbookHost *host = AnfitrionCallbook();
    if (!host)
        return;
    qrzOn_ = host->QRZOn();
    hamOn_ = host->HamQTHOn();
    // Leaves out the title row and the last row, which is the entry row: a grid of 5 rows gives
    // contacts 1 to 3. The cells are copied, so Execute does not need the grid to know what to
    // look up.
    if (TStringGrid *g = host->RejillaLog())
        for (int r = 1; r < g->RowCount() - 1; ++r)
            filas_ << Fila{g->Cells(kColNumeral, r), g->Cells(kColDistintivo, r)};
    filas = int(filas_.size());
}

void TDescargaMasiva::Start()
{
    // The copy is kept alive by the lambda, so the caller's object may go away at once. Callbacks
    // must be set before this call, and the counters of the run are those of the copy.
    auto hilo = std::make_shared<TDescargaMasiva>(*this);
    LanzarHiloCallbook([hilo] { hilo->Execute(); });
}

void TDescargaMasiva::Execute()
{
    filasQRZ = filasHamQTH = 0;
    fallosQRZ = Fallos{};
    // A service takes part only with credentials, its switch on and at least one contact; one that
    // does not take part is not reported as offline or without a session.
    fallosQRZ.tomaParte = credQRZ_ && qrzOn_ && !filas_.isEmpty();
    fallosHamQTH = Fallos{};
    fallosHamQTH.tomaParte = credHam_ && hamOn_ && !filas_.isEmpty();
    sinInternet = false;
    const auto progreso = [this](int pos) {
        if (alProgreso)
            EnHiloUiYEspera([this, pos](CallbookHost &) { alProgreso(pos, filas); });
    };
    // Called on both ways out of Execute. The window relies on it to clear enCurso_, without which
    // no new download could start.
    const auto fin = [this] {
        if (alTerminar)
            EnHiloUiYEspera([this](CallbookHost &) { alTerminar(); });
    };
    if (!credQRZ_ && !credHam_) {
        fin();
        return;
    }
    progreso(0);
    const bool enLinea = IsInternetConnected();
    sinInternet = !enLinea && (fallosQRZ.tomaParte || fallosHamQTH.tomaParte);
    if (enLinea) {
        SetClaveHamQTH(HamQTHLogin(GetHamQTHUser(), GetHamQTHPass()));
        SetClaveQRZ(QRZLogin(GetQRZUser(), GetQRZPass()));
        // A key of five characters or fewer counts as no session, the same limit the loop below
        // uses before it asks the service.
        fallosHamQTH.sinSesion = fallosHamQTH.tomaParte && ClaveHamQTH().size() <= 5;
        fallosQRZ.sinSesion = fallosQRZ.tomaParte && ClaveQRZ().size() <= 5;
    }
    // A lookup that got no reply of the service.
    // A body that is not the service's XML (an HTML page answered with 200
    // among them) is no reply of the service.
    const auto fallida = [](Fallos &f, bool qrz, const TRespuestaCallbook &r) {
        ++f.consultas;
        if (r.ok && RespuestaDelServicio(qrz, r.texto))
            return false;
        // Keeps the reason of the first failure only; later ones just raise the count.
        if (f.fallidas++ == 0)
            f.motivo = r.ok ? MotivoRespuestaAjena() : r.mensaje;
        return true;
    };
    for (int i = 0; i < filas_.size(); ++i) {
        // The stop flag is looked at once per contact, so a lookup in progress is finished first.
        // Without a connection the loop still runs, but it only moves the progress on.
        if (parar->load())
            break;
        const Fila f = filas_.at(i);
        if (enLinea) {
            const QString clave = ClaveQRZ();
            if (clave.size() > 5 && qrzOn_) {
                const TRespuestaCallbook r = ConsultaQRZ(clave, f.indicativo);
                if (!fallida(fallosQRZ, true, r) && RespuestaQRZConDatos(r.texto)) {
                    // The lambda uses locals by reference, so the call must not return before it
                    // has run. The row is searched again because rows may have moved during the
                    // lookup; if the contact is gone, the answer is dropped and not counted.
                    EnHiloUiYEspera([&](CallbookHost &host) {
                        TStringGrid *g = host.RejillaLog();
                        const int fila = g ? FilaDeContacto(*g, f.numeral, f.indicativo) : -1;
                        if (fila <= 0)
                            return;
                        AplicarRespuestaQRZ(*g, fila, r.texto);
                        ++filasQRZ;
                    });
                }
            }
            const QString sesion = ClaveHamQTH();
            if (sesion.size() > 5 && hamOn_) {
                const TRespuestaCallbook r = ConsultaHamQTH(sesion, f.indicativo);
                if (!fallida(fallosHamQTH, false, r) && RespuestaHamQTHConDatos(r.texto)) {
                    EnHiloUiYEspera([&](CallbookHost &host) {
                        TStringGrid *g = host.RejillaLog();
                        const int fila = g ? FilaDeContacto(*g, f.numeral, f.indicativo) : -1;
                        if (fila <= 0)
                            return;
                        AplicarRespuestaHamQTH(*g, fila, r.texto);
                        ++filasHamQTH;
                        const QString grid = ValorEtiquetaCallbook(r.texto, QStringLiteral("grid"));
                        // The distance is shown only when the answer has a locator, which is put
                        // in capitals before the calculation.
                        if (!grid.isEmpty())
                            host.MostrarDistanciaContacto(DistanceKmFromLocator(
                                orv::MayusculasCp1252(grid), host.MiLatitud(), host.MiLongitud()));
                    });
                }
            }
        }
        progreso(i + 1);
    }
    fin();
}

QStringList TDescargaMasiva::TextoFallos() const
{
    // Being offline explains everything else, so it is the only line then. Otherwise a service
    // without a session comes before its failed lookups, and one without trouble adds nothing.
    if (sinInternet)
        return {QStringLiteral("Sin conexión a Internet: no se ha consultado ningún contacto.")};
    QStringList t;
    const auto servicio = [&](const Fallos &f, const QString &nombre) {
        if (f.sinSesion)
            t << MensajeSinConexionCallbook(nombre) +
                     QStringLiteral(" No se ha consultado ninguno de los %1 contactos.").arg(filas_.size());
        else if (f.fallidas > 0)
            t << QStringLiteral("Han fallado %1 de %2 consultas a %3: %4.")
                     .arg(f.fallidas)
                     .arg(f.consultas)
                     .arg(nombre, f.motivo);
    };
    servicio(fallosQRZ, QRZWebName());
    servicio(fallosHamQTH, QStringLiteral("HamQTH"));
    return t;
}

// ---- TForm47 -------------------------------------------------------------------------

TForm47::TForm47(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form47"));
    setWindowTitle(QStringLiteral("Importando"));
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                   Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(360, 120);
    auto *v = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Procesando espere..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // A range of 0 to 0 makes Qt show a busy bar, until FormShow sets the real number of contacts.
    ProgressBar1->setRange(0, 0);
    ProgressBar1->setValue(0);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3 = new QLabel(QStringLiteral("Si el proceso no avanza compruebe su conexión a Internet."), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setStyleSheet(QStringLiteral("color: red;"));
    for (QWidget *w : {static_cast<QWidget *>(Label1), static_cast<QWidget *>(ProgressBar1),
                       static_cast<QWidget *>(Label2), static_cast<QWidget *>(Label3)})
        v->addWidget(w);
}

TForm47::~TForm47()
{
    // The running copy may outlive the window. It holds the flag itself, so setting it here is
    // enough to make it stop before its next contact.
    if (parar_)
        parar_->store(true);
}

void TForm47::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, for instance when a minimised window is
    // restored, and must not start a download.
    if (!event->spontaneous())
        FormShow();
}

void TForm47::FormShow()
{
    if (enCurso_)
        return;
    TDescargaMasiva run;
    ProgressBar1->setRange(0, run.filas);
    ProgressBar1->setValue(0);
    // The window may be deleted while the download runs; the QPointer then becomes null and the
    // callbacks do nothing.
    QPointer<TForm47> yo(this);
    run.alProgreso = [yo](int pos, int max) {
        if (!yo)
            return;
        yo->ProgressBar1->setRange(0, max);
        yo->ProgressBar1->setValue(pos);
    };
    run.alTerminar = [yo] {
        if (!yo)
            return;
        yo->enCurso_ = false;
        yo->close();
    };
    // Taken before Start, so that closing the window right away already reaches the run.
    parar_ = run.parar;
    enCurso_ = true;
    run.Start();
}

void TForm47::closeEvent(QCloseEvent *event)
{
    // Only asks the run to stop. enCurso_ stays true until alTerminar is called, so a closed
    // window cannot be shown again by the command before the old run has ended.
    if (parar_)
        parar_->store(true);
    QDialog::closeEvent(event);
}

void DescargaMasivadeQRZ1Click()
{
    CallbookHost *host = AnfitrionCallbook();
    QWidget *padre = host ? host->Ventana() : nullptr;
    if (!HasQRZCredentials()) {
        orv::ShowMessage(MensajeSinCredenciales(QRZWebName()), padre);
        return;
    }
    if (!orv::AskYesNo(
            QStringLiteral("Dependiendo de la cantidad de QSOs este proceso puede tardar y una vez "
                           "haya comenzado no se podrá detener hasta que finalice. ¿Deseas "
                           "continuar?..."),
            padre))
        return;
    // Showing the window is what starts the download, through showEvent. While a run is still
    // ending, the command does nothing.
    if (Form47 && !Form47->EnCurso())
        Form47->show();
}
