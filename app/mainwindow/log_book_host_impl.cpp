/*
 * Carries the log-book code's requests to the main window's widgets, log grid and book fields.
 * Most methods test Form1 first; without it, reads give empty values and writes do nothing.
 * Opening a book takes two steps: LeerContactos reads the file into aparte_, and InstalarContactos
 * later moves those contacts to the grid and adds what the journal still holds. The journal is
 * looked up by ArchivoLogActual, so SetArchivoLogActual has to name the new book before the
 * contacts are installed.
 */
#include "mainwindow/log_book_host_impl.h"

#include "logcore/added_journal.h"
#include "logcore/book_lock.h"
#include "logcore/log_columns.h"
#include "logcore/log_save.h"
#include "logcore/log_stats.h"
#include "logcore/unsaved_changes.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "rig/rig_panel.h"
#include "services/club/club_commands.h"
#include "services/club/club_host.h"
#include "stationlink/receive_pipeline.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableWidget>

#include <initializer_list>

namespace
{

// Finds the action that stands for a menu item. Submenus are represented by the action of their
// title, and plain entries by their own. The result is null when the submenu does not exist or the
// item is not in the switch, so callers test it.
QAction *Accion(const TForm1 &w, MenuLibro item)
{
    const auto menu = [](QMenu *m) { return m ? m->menuAction() : nullptr; };
    switch (item) {
    case MenuLibro::ProcesarLog:
        return menu(w.IntercambiodeLog1);
    case MenuLibro::ModosDigitales:
        return menu(w.ModosDigitales1);
    case MenuLibro::PromocionRadio:
        return menu(w.PromocinRadio1);
    case MenuLibro::PermitirApi:
        return w.PermitirQSOExterno1;
    case MenuLibro::Sincronizar:
        return menu(w.Sincronizar1);
    case MenuLibro::Master:
        return w.Master1;
    case MenuLibro::RecalcularPuntos:
        return w.RecalcularPuntos1;
    }
    return nullptr;
}

// Selects a text in a selector. Empty text means no selection, and a listed text is chosen by its
// index. A text that is not listed is written into an editable selector, while a fixed one keeps
// its present choice.
void Elegir(QComboBox *c, const QString &texto)
{
    if (texto.isEmpty()) {
        c->setCurrentIndex(-1);
        return;
    }
    const int i = c->findText(texto, Qt::MatchExactly);
    if (i >= 0)
        c->setCurrentIndex(i);
    else if (c->isEditable())
        c->setEditText(texto);
}

QStringList Elementos(const QComboBox *c)
{
    QStringList out;
    for (int i = 0; i < c->count(); ++i)
        out << c->itemText(i);
    return out;
}

// Replaces the list and then sets the choice explicitly, because Qt may select the first item
// itself when an empty selector is filled. An index past the end selects nothing: with three
// items, 2 picks the last and 3 gives -1, as does 0 with an empty list. Signals are not blocked,
// so connected slots can run during the refill.
void Llenar(QComboBox *c, const QStringList &items, int seleccion)
{
    c->clear();
    c->addItems(items);
    c->setCurrentIndex(seleccion < int(items.size()) ? seleccion : -1);
}

} // namespace

// The main window inherits the contest fields from CamposLibro, so this returns a copy of that
// part. Changes to the copy reach the window only through SetCampos.
CamposLibro MainWindowHost::Campos() const
{
    return Form1 ? static_cast<const CamposLibro &>(*Form1) : CamposLibro();
}

// The whole CamposLibro part is assigned at once. A caller that wants to change one field should
// start from Campos(), or the other fields are overwritten with whatever its object holds.
void MainWindowHost::SetCampos(const CamposLibro &campos)
{
    if (Form1)
        static_cast<CamposLibro &>(*Form1) = campos;
}

void MainWindowHost::SetPanelConcurso(bool visible)
{
    if (!Form1)
        return;
    // The list type is spelled out because the panel and the labels have different pointer types,
    // from which no common one would be deduced.
    for (QWidget *w : std::initializer_list<QWidget *>{Form1->Panel11, Form1->Label67, Form1->Label68})
        w->setVisible(visible);
}

void MainWindowHost::SetTextoPuntos(const QString &texto)
{
    if (Form1)
        Form1->Label67->setText(texto);
}

// The table is addressed by column and then row, the grid by row and then column, hence the
// swapped indexes. A grid cell without an item, or outside the grid, leaves the table's initial
// value in place.
TablaPuntos MainWindowHost::TablaConcurso() const
{
    TablaPuntos t;
    if (!Form1 || !Form1->StringGrid2)
        return t;
    for (int r = 0; r < TablaPuntos::Filas; ++r)
        for (int c = 0; c < TablaPuntos::Columnas; ++c)
            if (const QTableWidgetItem *item = Form1->StringGrid2->item(r, c))
                t.at(c, r) = item->text();
    return t;
}

void MainWindowHost::SetTablaConcurso(const TablaPuntos &tabla)
{
    if (!Form1 || !Form1->StringGrid2)
        return;
    QTableWidget *g = Form1->StringGrid2;
    // The loops also stop at the grid's own size, since a new item can only be placed in an
    // existing cell.
    for (int r = 0; r < TablaPuntos::Filas && r < g->rowCount(); ++r)
        for (int c = 0; c < TablaPuntos::Columnas && c < g->columnCount(); ++c) {
            // An existing item is reused, which keeps its alignment, colours and flags. A new item
            // becomes the property of the grid.
            if (QTableWidgetItem *item = g->item(r, c))
                item->setText(tabla.at(c, r));
            else
                g->setItem(r, c, new QTableWidgetItem(tabla.at(c, r)));
        }
}

QStringList MainWindowHost::ListaBandas() const
{
    return Form1 ? Elementos(Form1->ComboBox1) : QStringList();
}

void MainWindowHost::SetListaBandas(const QStringList &items, int seleccion)
{
    if (Form1)
        Llenar(Form1->ComboBox1, items, seleccion);
}

QString MainWindowHost::BandaActual() const
{
    return Form1 ? Form1->ComboBox1->currentText() : QString();
}

void MainWindowHost::SetBandaActual(const QString &banda)
{
    if (Form1)
        Elegir(Form1->ComboBox1, banda);
}

QStringList MainWindowHost::ListaModos() const
{
    return Form1 ? Elementos(Form1->ComboBox2) : QStringList();
}

void MainWindowHost::SetListaModos(const QStringList &items, int seleccion)
{
    if (Form1)
        Llenar(Form1->ComboBox2, items, seleccion);
}

void MainWindowHost::SetModoActual(const QString &modo)
{
    if (Form1)
        Elegir(Form1->ComboBox2, modo);
}

void MainWindowHost::PonerInformesDeModo()
{
    if (Form1)
        Form1->PonerInformesDeModo();
}

// The first operator becomes the current one; an empty list leaves none selected.
void MainWindowHost::SetOperadores(const QStringList &operadores)
{
    if (Form1)
        Llenar(Form1->ComboBox3, operadores, 0);
}

QString MainWindowHost::OperadorActual() const
{
    return Form1 ? Form1->ComboBox3->currentText() : QString();
}

// The text is put in upper case before the search, because the exact match distinguishes case:
// "op1" is looked up as "OP1".
void MainWindowHost::SetOperadorActual(const QString &operador)
{
    if (Form1)
        Elegir(Form1->ComboBox3, operador.toUpper());
}

void MainWindowHost::SetFrecuencia(const QString &mhz)
{
    if (Form1)
        Form1->Edit4->setText(mhz);
}

void MainWindowHost::SetIntercambioActivo(bool activo)
{
    if (Form1)
        Form1->Edit5->setEnabled(activo);
}

void MainWindowHost::SetPanelEntradaActivo(bool activo)
{
    if (Form1)
        Form1->Panel3->setEnabled(activo);
}

void MainWindowHost::SetOrdenActivo(bool activo)
{
    if (!Form1)
        return;
    Form1->ComboBox4->setEnabled(activo);
    Form1->ComboBox5->setEnabled(activo);
}

// Runs the handler of the callsign field directly, so the current contact is worked out again
// without the text having changed. An empty field is skipped.
void MainWindowHost::ContactoActualDelIndicativo()
{
    if (Form1 && !Form1->Edit1->text().isEmpty())
        Form1->Edit1Change();
}

void MainWindowHost::EnfocarIndicativo()
{
    if (Form1)
        Form1->Edit1->setFocus();
}

void MainWindowHost::SetEtiquetasLibro(const QString &nombre, const QString &indicativo, const QString &dme)
{
    if (!Form1)
        return;
    Form1->Label49->setText(nombre);
    Form1->Label40->setText(indicativo);
    Form1->Label50->setText(dme);
}

void MainWindowHost::SetTitulo(const QString &titulo)
{
    if (Form1)
        Form1->setWindowTitle(titulo);
}

// The contacts read stay in aparte_ until InstalarContactos is called. The error pointer may be
// null when the window is missing.
bool MainWindowHost::LeerContactos(const QString &ruta, QString *error)
{
    if (!Form1) {
        if (error)
            *error = QStringLiteral("la ventana principal no existe.");
        return false;
    }
    return aparte_.Leer(ruta, Form1->StringGrid1, error);
}

void MainWindowHost::InstalarContactos()
{
    if (!Form1)
        return;
    // The contacts of the file go in first, because the journal recovery below works on the grid
    // they fill.
    aparte_.Instalar(Form1->StringGrid1);
    // Contacts added here that never reached the file (the program stopped
    // while the disk was full, or was killed before the save) come back
    // from the book's journal, and are saved.
    const QList<GridRow> recuperados = RecuperarDiarioAltas(Form1->StringGrid1, Form1->ArchivoLogActual);
    // Each recovered contact is traced one by one, and a single status line gives the total. The
    // background save starts only when something was recovered, so an ordinary open does not
    // request one here.
    if (!recuperados.isEmpty()) {
        const QString nombre = QFileInfo(Form1->ArchivoLogActual).completeBaseName();
        for (const GridRow &f : recuperados)
            TrazaQSO(QStringLiteral("ALT"), f.value(kColNumeral),
                     QStringLiteral("recuperado del diario de altas del log %1: call=%2 band=%3 mode=%4")
                         .arg(nombre, f.value(kColDistintivo), f.value(kColBanda), f.value(kColModo)));
        Form1->EstadoPanel(4, QStringLiteral("%1 QSO recuperado(s) del diario del log %2: no habían llegado "
                                             "al disco")
                                  .arg(recuperados.size())
                                  .arg(nombre));
        Form1->Libro.GuardarEnSegundoPlano();
    }
    // The master's changes that came while another program had the book
    // reach it now.
    if (TDespachoEnlace *d = DespachoPrograma())
        d->LibroAbiertoDeNuevo();
}

QStringList MainWindowHost::CambiosSinFichero() const
{
    return Form1 ? ::CambiosFueraDelFichero(Form1->StringGrid1, Form1->ArchivoLogActual) : QStringList();
}

// Empties the grid through the free function of the same name, then resets the panels that
// describe it. The global qualifier is needed because this method hides that function.
void MainWindowHost::BorraLog()
{
    if (!Form1)
        return;
    ::BorraLog(Form1->StringGrid1, ColumnasMarcadas());
    // The panels are emptied below: the next selection fills them again,
    // whatever row it is.
    Form1->FLastRowInfo = -1;
    // Back to the first operator, or to no selection when the list is empty.
    Form1->ComboBox3->setCurrentIndex(Form1->ComboBox3->count() > 0 ? 0 : -1);
    LimpiarEstadisticas(Form1->EtiquetasDeEstadisticas());
    for (QLabel *l :
         {Form1->Label2, Form1->Label4, Form1->Label5, Form1->Label22, Form1->Label7, Form1->Label8,
          Form1->Label24, Form1->Label26, Form1->Label28, Form1->Label1, Form1->Label3, Form1->Label6})
        if (l)
            l->setText(QStringLiteral("--"));
}

// The grid and the marked columns go to the writer along with the path. A missing window is
// reported as in LeerContactos.
bool MainWindowHost::GuardarLogVacio(const QString &ruta, QString *error)
{
    if (!Form1) {
        if (error)
            *error = QStringLiteral("la ventana principal no existe.");
        return false;
    }
    return EscribirLogVacio(ruta, Form1->StringGrid1, ColumnasMarcadas(), error);
}

int MainWindowHost::FilasLog() const
{
    return Form1 ? Form1->StringGrid1.RowCount() : 0;
}

QString MainWindowHost::CeldaLog(int col, int row) const
{
    return Form1 ? Form1->StringGrid1.Cells(col, row) : QString();
}

void MainWindowHost::SetCeldaLog(int col, int row, const QString &texto)
{
    if (Form1)
        PonerCeldaLog(Form1->StringGrid1, col, row, texto);
}

void MainWindowHost::SeleccionarFila(int row)
{
    if (Form1)
        Form1->StringGrid1.SetRow(row);
}

QString MainWindowHost::ArchivoLogActual() const
{
    return Form1 ? Form1->ArchivoLogActual : QString();
}

void MainWindowHost::SetArchivoLogActual(const QString &ruta)
{
    if (!Form1)
        return;
    // The program holds the open book, and only that one.
    CambiarLibroRetenido(Form1->ArchivoLogActual, ruta);
    // Assigned after the change of held book, which needs the path being left as well as the new
    // one. The other way round, both arguments would name the new book and the old one could not
    // be told apart.
    Form1->ArchivoLogActual = ruta;
}

// Without the global qualifier this method would call itself without end.
void MainWindowHost::MarcarLogCargado()
{
    ::MarcarLogCargado();
}

// Calls the handler of the main window's own button, so both routes recalculate the statistics
// with the same code.
void MainWindowHost::ActualizarEstadisticas()
{
    if (Form1)
        Form1->Button1Click();
}

void MainWindowHost::dameconfirmados()
{
    if (Form1)
        ::dameconfirmados(Form1->StringGrid1, Form1->EtiquetasDeEstadisticas());
}

void MainWindowHost::SetMenuActivo(MenuLibro item, bool activo)
{
    if (!Form1)
        return;
    // The item may have no action, in which case nothing is changed.
    if (QAction *a = Accion(*Form1, item)) {
        a->setEnabled(activo);
        // A menu created disabled stays closed until the menu itself is
        // enabled, whatever its title's action says.
        if (QMenu *menu = a->menu<QMenu *>())
            menu->setEnabled(activo);
    }
}

// Setting the mark from code does not emit triggered, so slots connected to that signal do not run
// as they would on a click.
void MainWindowHost::SetMenuMarcado(MenuLibro item, bool marcado)
{
    if (!Form1)
        return;
    if (QAction *a = Accion(*Form1, item))
        a->setChecked(marcado);
}

void MainWindowHost::SetPanelEstado(int panel, const QString &texto)
{
    if (Form1)
        Form1->EstadoPanel(panel, texto);
}

void MainWindowHost::MensajeTray(QSystemTrayIcon *icono, const QString &titulo, const QString &mensaje)
{
    if (Form1)
        Form1->MensajeTray(icono, titulo, mensaje);
}

// A rig panel that does not exist counts as not connected.
bool MainWindowHost::RigConectado() const
{
    return Form13 && Form13->conectado;
}

// Unlike most calls here, this one does not depend on Form1: the services object does the work,
// and its result and error text are passed back unchanged.
bool MainWindowHost::ActivarApi(QString *error)
{
    return Servicios().ActivarApi(error);
}

void MainWindowHost::DesactivarApi()
{
    Servicios().DesactivarApi();
}

// The link is ended first and the three menu marks are then set by hand, leaving the disabled
// entry as the marked one.
void MainWindowHost::TerminarEnlace()
{
    if (!Form1)
        return;
    TerminarEnlacePrograma();
    Form1->Master1->setChecked(false);
    Form1->Esclavo1->setChecked(false);
    Form1->Desactivado1->setChecked(true);
}

// Nothing happens when there is no club host to work with.
void MainWindowHost::ImportarNube()
{
    if (ClubHost *club = AnfitrionClub())
        ImportaNube(*club);
}

// Triggers the menu entry's action, so the slots connected to it run as if the operator had chosen
// it. DescargaMaster works the same way, and both skip an action that does not exist.
void MainWindowHost::RecuperarCopiaSeguridad()
{
    if (Form1 && Form1->RecuperarCopiadeSeguridad1)
        Form1->RecuperarCopiadeSeguridad1->trigger();
}

void MainWindowHost::DescargaMaster()
{
    if (Form1 && Form1->ImportardesdeMaster1)
        Form1->ImportardesdeMaster1->trigger();
}
