// The commands on logged contacts: selecting a row shows its entity data,
// a double click (or "&Editar QSO") hands the row to the contact editor, the
// right button opens the row menu, the paper-QSL marks, the calls window
// behind the call list, the deletion of a contact and the sort selectors
// (the QRZ page is with the other web pages, in main_window_commands.cpp).
#include "mainwindow/grid_commands.h"

#include "logcore/adif_format.h"
#include "logcore/callsign_lookup.h"
#include "logcore/log_columns.h"
#include "logcore/log_grid_view.h"
#include "logcore/log_order.h"
#include "logcore/log_save.h"
#include "logcore/log_stats.h"
#include "logcore/number_parse.h"
#include "mainwindow/entry_panel.h"
#include "mainwindow/log_save_watch.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/status_bar.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/watchdog.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>

namespace
{

bool EsFilaContacto(const TStringGrid &g, int fila)
{
    return fila >= 1 && fila <= g.RowCount() - 2;
}

} // namespace

QList<QStringList> QSOsConIndicativo(const TStringGrid &g, const QString &indicativo)
{
    QList<QStringList> filas;
    for (int r = 1; r <= g.RowCount() - 2; ++r) {
        if (g.Cells(kColDistintivo, r) != indicativo)
            continue;
        filas.append({g.Cells(kColDistintivo, r), g.Cells(kColFecha, r), g.Cells(kColUtc, r),
                      g.Cells(kColBanda, r), g.Cells(kColModo, r), QString::number(r)});
    }
    return filas;
}

// ------------------------------------------------------------ The handlers

void TForm1::ConectarComandosRejilla()
{
    connect(StringGrid1View->gridModel(), &LogGridModel::gridRowSelected, this,
            &TForm1::StringGrid1SelectCell);
    connect(StringGrid1View, &QAbstractItemView::doubleClicked, this, &TForm1::StringGrid1DblClick);
    StringGrid1View->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(StringGrid1View, &QWidget::customContextMenuRequested, this, &TForm1::StringGrid1MouseUp);
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, &TForm1::ListBox1DblClick);
    // A choice of the operator sorts; filling the boxes does not.
    connect(ComboBox4, &QComboBox::activated, this, &TForm1::ComboBox4Change);
    connect(ComboBox5, &QComboBox::activated, this, &TForm1::ComboBox5Change);

    ConectarAcciones({
        {ImportarADIF1, &TForm1::ImportarADIF1Click},
        {ImportarCabrillo1, &TForm1::ImportarCabrillo1Click},
        {QSLEnviada1, &TForm1::QSLEnviada1Click},
        {QSLRecibida1, &TForm1::QSLRecibida1Click},
        {QRZcom1, &TForm1::QRZcom1Click},
        {RecalcularPuntos1, &TForm1::RecalcularPuntos1Click},
    });

    // "Re-Enumerar log" (Reenumerarlog1Click); the new numbers are saved at
    // once, as every add and edit is, so a crash cannot lose them.
    connect(ReEnumerarlog1, &QAction::triggered, this, [this] {
        if (!FAltaEnCurso && !FSincroResincronizando)
            ReenumerarYGuardar();
    });

    for (int fuente = 8; fuente <= 18; fuente += 2) {
        QAction *a = amaoLog1->addAction(QStringLiteral("Fuente %1").arg(fuente));
        a->setObjectName(QStringLiteral("Fuente%1").arg(fuente));
        connect(a, &QAction::triggered, this,
                [this, fuente] { CambiarFuenteLog(StringGrid1, fuente, ColumnasMarcadas()); });
    }
}

void TForm1::ReenumerarYGuardar()
{
    QStringList antes;
    for (int r = 1; r <= StringGrid1.RowCount() - 2; ++r)
        antes << StringGrid1.Cells(kColNumeral, r);
    if (RechazarSiLibroPerdido(*this) || !ReenumerarLogManual(StringGrid1, Servicios().EnlaceSincroActivo()))
        return;
    try {
        Libro.Guardar();
    } catch (const LogFileError &e) {
        // Grid and file keep agreeing: the old numbers come back and the
        // command can be given again.
        for (int r = 1; r <= StringGrid1.RowCount() - 2 && r <= antes.size(); ++r)
            StringGrid1.SetCell(kColNumeral, r, antes[r - 1]);
        TrazaError(QStringLiteral("Re-Enumerar log: ") + e.message());
        orv::ShowWarning(e.message() + QStringLiteral("\nEl log no se ha re-enumerado."), this);
    }
}

void TForm1::StringGrid1SelectCell(int ARow)
{
    if (!EsFilaContacto(StringGrid1, ARow) || ARow == FLastRowInfo)
        return;
    FLastRowInfo = ARow;
    for (QLabel *l :
         {Label1, Label2, Label3, Label4, Label5, Label6, Label7, Label8, Label22, Label24, Label26, Label28})
        l->setText(QStringLiteral("--"));
    // The local tables answer in microseconds, so the row's entity data are
    // looked up here rather than on a thread of their own.
    try {
        MostrarContactoActual(::damedatos(StringGrid1.Cells(kColDistintivo, ARow),
                                          StringGrid1.Cells(kColBanda, ARow),
                                          StringGrid1.Cells(kColLocator, ARow)));
    } catch (...) {
    }
}

void TForm1::StringGrid1DblClick()
{
    if (FAltaEnCurso || FSincroResincronizando)
        return;
    const int fila = StringGrid1.Row();
    if (!EsFilaContacto(StringGrid1, fila) || RechazarSiLibroPerdido(*this))
        return;
    MarcarEstadoEditor(1, fila);
    struct Cerrado {
        ~Cerrado() { MarcarEstadoEditor(0, 0); }
    } cerrado;
    Servicios().EditarContacto(DatosEditorDeFila(StringGrid1, fila), fila);
}

void TForm1::ImportarADIF1Click()
{
    StringGrid1DblClick();
}

void TForm1::StringGrid1MouseUp(const QPoint &pos)
{
    const QModelIndex indice = StringGrid1View->indexAt(pos);
    if (!indice.isValid())
        return;
    const int fila = StringGrid1View->gridModel()->GridRow(indice.row());
    if (fila < 1)
        return;
    if (Servicios().EsEsclavo()) {
        for (QAction *a : {EnviarleeQSL1, EnviarleMyeQSL1, eQSLEnviada1, eQSLRecibida1, VerenMyeQSL1,
                           EnviaraColadeImpresin1, ImprimirQSL1, QSLEnviada1, QSLRecibida1})
            a->setEnabled(false);
    } else {
        const bool cb = StringGrid1.Cells(kColBanda, fila) == QLatin1String("11M");
        for (QAction *a : {EnviarleeQSL1, QRZcom1, HamQTHcom1})
            a->setEnabled(!cb);
        for (QAction *a : {EnviarleMyeQSL1, VerenMyeQSL1})
            a->setEnabled(cb);
        for (QAction *a :
             {eQSLEnviada1, eQSLRecibida1, EnviaraColadeImpresin1, ImprimirQSL1, QSLEnviada1, QSLRecibida1})
            a->setEnabled(true);
    }
    StringGrid1.SetRow(fila);
    if (EsFilaContacto(StringGrid1, fila))
        PopupMenu1->popup(StringGrid1View->viewport()->mapToGlobal(pos));
}

void TForm1::ActualizarConfirmados()
{
    dameconfirmados(StringGrid1, EtiquetasDeEstadisticas());
}

void TForm1::MarcaQSL(int columna)
{
    const int fila = StringGrid1.Row();
    if (!EsFilaContacto(StringGrid1, fila) || RechazarSiLibroPerdido(*this))
        return;
    const QString antes = StringGrid1.Cells(columna, fila);
    StringGrid1.SetCell(columna, fila, QStringLiteral("Y"));
    ActualizarConfirmados();
    try {
        Libro.Guardar();
    } catch (const LogFileError &e) {
        // Grid and file keep agreeing: the mark can be given again.
        StringGrid1.SetCell(columna, fila, antes);
        ActualizarConfirmados();
        if (!RechazarSiLibroPerdido(*this))
            orv::ShowWarning(e.message(), this);
    }
}

void TForm1::QSLEnviada1Click()
{
    MarcaQSL(kColQslEnv);
}

void TForm1::QSLRecibida1Click()
{
    MarcaQSL(kColQslRec);
}

void TForm1::RecalcularPuntos1Click()
{
    Servicios().RecalcularConcursoDesdeLog();
}

void TForm1::ComboBox4Change()
{
    ::ComboBox4Change(StringGrid1, ComboBox4, ComboBox5);
    StringGrid1View->setFocus();
}

void TForm1::ComboBox5Change()
{
    ComboBox4Change();
}

void TForm1::ListBox1DblClick()
{
    const QString entrada = ListBox1->TextoSeleccionado();
    if (entrada.isEmpty())
        return;
    for (int r = 1; r <= StringGrid1.RowCount() - 2; ++r) {
        if (StringGrid1.Cells(kColDistintivo, r).compare(entrada, Qt::CaseInsensitive) == 0) {
            StringGrid1.SetRow(r);
            break;
        }
    }
    Servicios().MostrarQSOsCon(QStringLiteral("QSO`s con: ") + entrada,
                               QSOsConIndicativo(StringGrid1, entrada));
}

void TForm1::ImportarCabrillo1Click()
{
    if (FAltaEnCurso || FSincroResincronizando)
        return;
    int fila = StringGrid1.Row();
    if (!EsFilaContacto(StringGrid1, fila) || RechazarSiLibroPerdido(*this))
        return;
    const QString clave = ClaveQSO(StringGrid1, fila);
    const QString indicativo = StringGrid1.Cells(kColDistintivo, fila);
    // The question names the contact, so the operator sees which row the
    // selection was on.
    if (!orv::AskYesNo(QStringLiteral("¿De verdad quieres borrar este contacto con %1 (%2 %3, %4 %5)?")
                           .arg(indicativo, StringGrid1.Cells(kColFecha, fila),
                                StringGrid1.Cells(kColUtc, fila), StringGrid1.Cells(kColBanda, fila),
                                StringGrid1.Cells(kColModo, fila)),
                       this))
        return;
    if (FSincroResincronizando) {
        TrazaQSO(QStringLiteral("DEL"), QStringLiteral("-"),
                 QStringLiteral("borrado ignorado: fusion de log en curso"));
        return;
    }
    // Another program may have taken the book while the question was open.
    if (RechazarSiLibroPerdido(*this))
        return;
    // Other stations and programs may have changed the log while the
    // question was open: the contact the operator confirmed is deleted,
    // wherever it is now, or nothing when it is gone.
    if (!EsFilaContacto(StringGrid1, fila) || ClaveQSO(StringGrid1, fila) != clave) {
        fila = -1;
        for (int r = 1; r <= StringGrid1.RowCount() - 2 && fila < 0; ++r)
            if (ClaveQSO(StringGrid1, r) == clave)
                fila = r;
        if (fila < 0)
            return;
    }
    Servicios().AnotarTumba(clave);
    DeleteRow(StringGrid1, fila);
    // The status bar no longer names as logged a contact that is gone.
    if (StatusBar1 && StatusBar1->PanelText(4) == QStringLiteral("QSO: ") + indicativo)
        EstadoPanel(4, QString());
    if (StringGrid1.RowCount() > 2)
        StringGrid1.SetRow(StringGrid1.RowCount() - 2);
    ActualizarEstadisticas();
    ActualizarConfirmados();
    if (Servicios().SincronizacionActiva() && !FProcesandoRemoto) {
        const QString m = MensajeEliminar(fila, clave);
        Servicios().AnotarMensajeVisto(Servicios().ClaveMensaje(m));
        Servicios().SincroEncolar(m);
    }
    if (Servicios().ConcursoVisible())
        RecalcularPuntos1Click();
    Libro.GuardarEnSegundoPlano();
}
