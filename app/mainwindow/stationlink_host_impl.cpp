// The main window's side of the station link: the host the link reads the
// open log book, the "Sincronizar" menu, the status bar and the tray
// through; the host that applies received commands to the log grid and the
// add transaction; the external-program interface and its menu item; and
// the program's own services that hand the add, the deletion and the
// start-up over to the link the window owns.
#include "logbooks/awards_list.h"
#include "logbooks/contact_editor.h"
#include "logbooks/contest_scoring.h"
#include "logbooks/log_book_window.h"
#include "logbooks/log_header.h"
#include "logbooks/open_log_book.h"
#include "logbooks/settings_dialog.h"
#include "logcore/book_lock.h"
#include "logcore/callsign_lookup.h"
#include "logcore/geodesy.h"
#include "logcore/log_columns.h"
#include "logcore/log_order.h"
#include "logcore/log_save.h"
#include "logcore/log_stats.h"
#include "logcore/qso_key.h"
#include "logcore/unsaved_changes.h"
#include "mainwindow/entry_panel.h"
#include "mainwindow/grid_commands.h"
#include "mainwindow/log_book_host_impl.h"
#include "mainwindow/log_save_watch.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/main_window_startup.h"
#include "mainwindow/station_info.h"
#include "mainwindow/status_bar.h"
#include "platform/diagnostics.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/orv_logs.h"
#include "platform/settings_store.h"
#include "platform/watchdog.h"
#include "stationlink/api_interface.h"
#include "stationlink/club_secret.h"
#include "stationlink/ftp_client.h"
#include "stationlink/ftp_server.h"
#include "stationlink/link_message.h"
#include "stationlink/link_roles.h"
#include "stationlink/link_sockets.h"
#include "stationlink/log_commands.h"
#include "stationlink/master_address_dialog.h"
#include "stationlink/master_probe.h"
#include "stationlink/receive_pipeline.h"
#include "stationlink/sync_link.h"
#include "stationlink/sync_merge.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace
{

class TAnfitrionVentana : public TAnfitrionEnlace
{
  public:
    explicit TAnfitrionVentana(TForm1 &w) : w_(w) {}

    QString ArchivoLogActual() const override { return w_.ArchivoLogActual; }
    QString ClaveQSOFila(int fila) const override
    {
        const TStringGrid &g = w_.StringGrid1;
        if (fila < 1 || fila > g.RowCount() - 2)
            return {};
        return ClaveQSO(g, fila);
    }
    bool SincronizarMarcado() const override
    {
        return w_.Sincronizar1 && w_.Sincronizar1->menuAction()->isChecked();
    }
    bool MasterMarcado() const override { return w_.Master1 && w_.Master1->isChecked(); }
    bool EsclavoMarcado() const override { return w_.Esclavo1 && w_.Esclavo1->isChecked(); }
    void SetPanelEstado(int panel, const QString &texto) override { w_.EstadoPanel(panel, texto); }
    void AvisoBandeja(const QString &titulo, const QString &texto, int tipo) override
    {
        ShowTrayBalloon(w_.MensajeBarraTareas, titulo, texto, tipo, 10000);
    }
    // After the message being dispatched: the box waits for the operator,
    // and the link goes on meanwhile.
    void AvisarLibroPerdido() override
    {
        QTimer::singleShot(0, &w_, [w = &w_] { ::AvisarLibroPerdido(*w); });
    }
    uint64_t GuardadoPedido() const override { return ::GuardadoPedido(w_.ArchivoLogActual); }
    uint64_t GuardadoEnDisco() const override { return ::GuardadoEnDisco(w_.ArchivoLogActual); }
    uint64_t GuardadoEnDiscoDe(const QString &archivo) const override { return ::GuardadoEnDisco(archivo); }

  private:
    TForm1 &w_;
};

// Received commands on the main window: a contact goes through the one add
// transaction of handed-over contacts with the operator's entry parked and
// put back; deletions and edits work on the log grid.
class TComandosVentana : public TAnfitrionComandos
{
  public:
    explicit TComandosVentana(TForm1 &w) : w_(w) {}

    TStringGrid *RejillaLog() override { return &w_.StringGrid1; }
    TResultadoAplicar AltaRecibida(const TContactoRecibido &c, bool remoto) override
    {
        if (!remoto)
            EsperaDePrueba();
        TEntradaQSO E;
        w_.GuardarEntradaQSO(E, true);
        const bool remotoAntes = w_.FProcesandoRemoto;
        struct Vuelta {
            TForm1 &w;
            const TEntradaQSO &e;
            bool remoto;
            ~Vuelta()
            {
                w.FProcesandoRemoto = remoto;
                w.RestaurarEntradaQSO(e);
            }
        } vuelta{w_, E, remotoAntes};
        w_.FProcesandoRemoto = remoto;
        TEntregaAlta e;
        e.indicativo = c.indicativo;
        e.hora = c.hora;
        e.fecha = c.fecha;
        e.banda = c.banda;
        e.modo = c.modo;
        e.rstEnviado = c.rstEnviado;
        e.rstRecibido = c.rstRecibido;
        e.operador = c.operador;
        e.locator = c.locator;
        e.frecuencia = c.frecuencia;
        e.comentario = c.comentario;
        e.intercambio = c.intercambio;
        e.conIntercambio = !c.sinIntercambio && !c.intercambio.isEmpty();
        e.llegada = c.llegada;
        const int antes = w_.StringGrid1.RowCount();
        const TResultadoEntrega r = w_.AltaContactoEntregado(e);
        if (w_.StringGrid1.RowCount() > antes)
            return TResultadoAplicar::Aplicado;
        return r.porContenido ? TResultadoAplicar::Rechazado : TResultadoAplicar::NoInsertado;
    }
    void ActualizarEstadisticas() override
    {
        w_.ActualizarEstadisticas();
        ::dameconfirmados(w_.StringGrid1, w_.EtiquetasDeEstadisticas());
    }
    void GuardarLogSegundoPlano() override { w_.Libro.GuardarEnSegundoPlano(); }
    bool ConcursoVisible() override { return Servicios().ConcursoVisible(); }
    void RecontarConcursoTrasBorrar() override
    {
        MainWindowHost ventana;
        const auto tablas = TablasReferencia();
        const TEntidadDeIndicativo entidadDe = [&tablas](const QString &indicativo) {
            return DatosDeIndicativo(*tablas, indicativo).dxcc;
        };
        TablaPuntos tabla = ventana.TablaConcurso();
        try {
            const QString texto = RecontarConcursoPorContactos(w_.StringGrid1, w_, entidadDe, tabla);
            ventana.SetTablaConcurso(tabla);
            ventana.SetTextoPuntos(texto);
        } catch (const std::exception &e) {
            // The contact is deleted already; the score waits for the next
            // full recount.
            RegistrarError(e, QStringLiteral("ELIMINAR recibido (recuento)"));
            return;
        }
        Servicios().GuardarTablaConcurso();
    }
    void RecalcularConcursoDesdeLog() override { Servicios().RecalcularConcursoDesdeLog(); }
    QString BandaPanel() override { return w_.ComboBox1->currentText(); }
    QString ModoPanel() override { return w_.ComboBox2->currentText(); }
    bool DatosAutomaticosMarcados() override
    {
        return w_.DatosdeQRZcom1->isChecked() || w_.DatosdeQRZcom2->isChecked();
    }
    void DameDatosRemotos(int fila, const QString &id) override { Servicios().DameDatosRemotos(fila, id); }
    void AnadirReferenciaEditor(const QString &referencias) override
    {
        if (Form5 && Form5->ListBox1)
            Form5->ListBox1->addItem(referencias);
    }
    void PonerDistanciaLocator(const QString &locator) override
    {
        if (w_.Label7)
            w_.Label7->setText(DistanceKmFromLocator(locator, Form3 ? Form3->Edit13->text() : QString(),
                                                     Form3 ? Form3->Edit14->text() : QString()));
    }
    void PonerDiplomasEditor(const QStringList &nombres) override
    {
        if (!Form5 || !Form5->ComboBox4)
            return;
        Form5->ComboBox4->clear();
        Form5->ComboBox4->addItems(nombres);
        Form5->ComboBox4->setCurrentIndex(-1);
    }
    void DejarEnlace() override;

  private:
    // For the process tests only: ORV_PRUEBA_ESPERA_EXTERNO_MS holds another
    // program's contact in an event loop first, as a callbook lookup waiting
    // on a server that never answers does, so that what arrives meanwhile is
    // read and waits behind it.
    static void EsperaDePrueba()
    {
        static const int ms = qEnvironmentVariableIntValue("ORV_PRUEBA_ESPERA_EXTERNO_MS");
        if (ms <= 0)
            return;
        QEventLoop bucle;
        QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
        bucle.exec();
    }

    TForm1 &w_;
};

void HabilitarItemsEsclavo(TForm1 &w, bool habilitados)
{
    for (QAction *a : {w.ImportarADIF2, w.ImpoertarCabrillo1, w.GeneraretiquetasdeQSL1, w.Kartelo1, w.N10,
                       w.CrearCopiadeSeguridaddetodo1, w.ReEnumerarlog1})
        if (a)
            a->setEnabled(habilitados);
    if (w.Etiquetas1)
        w.Etiquetas1->setEnabled(habilitados);
}

// The roles' view of the main window: the "Sincronizar" menu, the status
// bar, the tray, the slave dialog and the open log book.
class TRolesVentana : public TAnfitrionRoles
{
  public:
    explicit TRolesVentana(TForm1 &w) : w_(w) {}

    // "--rol esclavo": the dialog counts as confirmed as the settings fill
    // it, without its note.
    bool dialogoDesdeAjustes = false;
    bool cerrando = false;
    // The file client's host: the master's address the slave dialog
    // confirmed last; the download of the master's log book empties it.
    QString hostFTP;

    QAction *Accion(TMarcaRol m) const
    {
        switch (m) {
        case TMarcaRol::Master:
            return w_.Master1;
        case TMarcaRol::Esclavo:
            return w_.Esclavo1;
        case TMarcaRol::Desactivado:
            return w_.Desactivado1;
        case TMarcaRol::Sincronizar:
            return w_.Sincronizar1 ? w_.Sincronizar1->menuAction() : nullptr;
        }
        return nullptr;
    }
    bool Marca(TMarcaRol m) const override
    {
        QAction *a = Accion(m);
        return a && a->isChecked();
    }
    void SetMarca(TMarcaRol m, bool v) override
    {
        if (QAction *a = Accion(m))
            a->setChecked(v);
    }
    void SetSincronizarHabilitado(bool v) override { w_.Sincronizar1->setEnabled(v); }
    void SetItemsEsclavo(bool habilitados) override { HabilitarItemsEsclavo(w_, habilitados); }
    void SetImportacionHabilitada(bool v) override
    {
        w_.ImportarADIF2->setEnabled(v);
        w_.ImpoertarCabrillo1->setEnabled(v);
    }
    void SetReenumerarHabilitado(bool v) override { w_.ReEnumerarlog1->setEnabled(v); }
    void Panel(int panel, const QString &texto) override { w_.EstadoPanel(panel, texto); }
    void Bandeja(const QString &titulo, const QString &texto, int tipo) override
    {
        ShowTrayBalloon(w_.MensajeBarraTareas, titulo, texto, tipo, 10000);
    }
    void Mensaje(const QString &texto, int tipo) override
    {
        if (tipo == 1)
            orv::ShowMessage(texto, &w_);
        else
            orv::ShowWarning(texto, &w_);
    }
    void CursorEspera(bool espera) override
    {
        if (espera)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    }
    bool Cerrando() const override { return cerrando || QCoreApplication::closingDown(); }
    bool PedirMaestro(QString *direccion, QString *log) override
    {
        if (dialogoDesdeAjustes) {
            *direccion = leekey(QString(), QStringLiteral("MasterIP")).trimmed();
            *log = leekey(QString(), QStringLiteral("RemoteLog")).trimmed();
            return !direccion->isEmpty();
        }
        if (!Form50)
            Form50 = new TForm50;
        Form50->Edit1->setText(leekey(QString(), QStringLiteral("MasterIP")).trimmed());
        Form50->Edit2->setText(leekey(QString(), QStringLiteral("RemoteLog")).trimmed());
        if (MostrarModal(Form50) != QDialog::Accepted)
            return false;
        *direccion = Form50->Edit1->text().trimmed();
        *log = Form50->Edit2->text().trimmed();
        hostFTP = *direccion;
        return true;
    }
    void SalidaError(const QString &texto) override
    {
        std::fprintf(stderr, "OrvDesktop: %s\n", qUtf8Printable(texto));
        std::fflush(stderr);
    }
    void SondearOtroMaestro(const QString &direccion, std::function<void(const TSondeo &)> fin) override
    {
        SondearMaestroAparte(&w_, direccion, kPuertoEnlace,
                             leekey(QString(), QStringLiteral("IPEnlace")).trimmed(), ClaveFTPEnlace(),
                             std::move(fin));
    }
    void AvisoClavePorDefecto(const QString &texto, const QString &estado) override
    {
        SalidaError(texto);
        w_.EstadoPanel(4, estado);
    }
    QString ArchivoLogActual() const override { return w_.ArchivoLogActual; }
    QString FirmaLocal() override
    {
        const TStringGrid &g = w_.StringGrid1;
        return ::FirmaLog(g.RowCount() - 2, [&g](int c, int f) { return g.Cells(c, f); });
    }
    bool EditorOcupado() override { return (Form5 && Form5->isVisible()) || EstadoEditor() != 0; }
    bool AltaEnCurso() override { return w_.FAltaEnCurso; }
    void OrdenarYReenumerar() override
    {
        OrdenarLogPorFecha(w_.StringGrid1);
        ReenumerarLog(w_.StringGrid1);
        if (Servicios().ConcursoVisible())
            Servicios().RecalcularConcursoDesdeLog();
    }
    bool GuardarLog(QString *error) override
    {
        try {
            w_.Libro.Guardar();
            return true;
        } catch (const std::exception &e) {
            // The changes this save held wait for the disk (and the
            // acknowledgements with them): told and retried as a failed
            // background save is.
            *error = QString::fromUtf8(e.what());
            AvisarGuardadoFallido(w_.ArchivoLogActual, *error);
            return false;
        }
    }
    uint64_t CambiosLog() override { return GuardadosPedidos(); }
    QString Operador() override { return w_.ComboBox3 ? w_.ComboBox3->currentText() : QString(); }
    QStringList DireccionesLocales() override { return LocalIPAddresses(); }
    QString LocalIPAddress() override { return ::LocalIPAddress(); }
    bool ComprobarPromocion() override;
    bool ArrancarServidorArchivos(QString *error) override;
    void PararServidorArchivos() override;
    void SincroResincronizar() override;

  private:
    TForm1 &w_;
};

// The link, the receive pipeline, the applying of commands and the
// interface for other programs, with their hosts: children of the window so
// that they go with it.
class TEnlaceVentana : public TEnlaceSincro
{
  public:
    TEnlaceVentana(std::unique_ptr<TAnfitrionEnlace> anfitrion, TForm1 &w)
        : TEnlaceSincro(*anfitrion, &w), anfitrion_(std::move(anfitrion)), comandos(w), despacho(*this),
          aplicador(*this), rolesUi(w), sockets(new TSocketsEnlace(this)),
          roles(*this, despacho, *sockets, rolesUi)
    {
        despacho.SetAplicador(&aplicador);
        despacho.SetManejadorControl(&roles);
        // A backlog of thousands never holds the window.
        despacho.SetPorTurnos();
        api = new TInterfazExterna(despacho, this);
        SetAnfitrionComandosPrograma(&comandos);
        SetTransporte(sockets);
        sockets->SetEventos(&roles);
        sockets->SetFiltro([this](const QString &d) { return roles.AdmitirConexion(d); }, nullptr);
        FTickSincro = [this] { roles.SincroTimer(); };
        FTickPanelIP = [this] { roles.RotarPanelIP(); };
        // The club's secret is read now and whenever its store changes,
        // never on the link's message path.
        TSecretoClub::Global().Vigilar(&w, [this] { roles.RevisarClave(); });
    }
    ~TEnlaceVentana() override
    {
        TSecretoClub::Global().DejarDeVigilar();
        FTickSincro = nullptr;
        FTickPanelIP = nullptr;
        // The interface and the sockets close their connections through the
        // pipeline, which goes before the window's children do.
        delete api;
        api = nullptr;
        SetTransporte(nullptr);
        delete sockets;
        sockets = nullptr;
        if (AnfitrionComandos() == &comandos)
            SetAnfitrionComandosPrograma(nullptr);
    }

  private:
    std::unique_ptr<TAnfitrionEnlace> anfitrion_;

  public:
    TComandosVentana comandos;
    TDespachoEnlace despacho;
    TAplicadorComandos aplicador;
    TInterfazExterna *api = nullptr;
    TRolesVentana rolesUi;
    TSocketsEnlace *sockets;
    TRolesEnlace roles;
    // The master role's file server (31021) and the slave's resync steps,
    // kept so that a resync started again while one runs is turned away.
    TServidorFTP servidorFTP;
    std::unique_ptr<TPasosResync> pasosResync;
};

QPointer<TEnlaceSincro> g_enlace;

TEnlaceVentana *Enlace()
{
    return dynamic_cast<TEnlaceVentana *>(g_enlace.data());
}

void TComandosVentana::DejarEnlace()
{
    if (TEnlaceVentana *e = Enlace())
        e->roles.DejarEnlace();
    HabilitarItemsEsclavo(w_, true);
}

// ------------------------------------------------------------- the resync

// The window's side of the slave's resync: the log grid, the open log book,
// the status bar and the liveness state of the roles.
class TPasosVentana : public TPasosResyncFTP
{
  public:
    TPasosVentana(TEnlaceVentana &e, TForm1 &w) : TPasosResyncFTP(e, w.StringGrid1), e_(e), w_(w) {}

    bool Ocupado(int *contexto) override
    {
        if (e_.rolesUi.EditorOcupado()) {
            *contexto = EstadoEditor();
            return true;
        }
        if (w_.FAltaEnCurso) {
            *contexto = -1;
            return true;
        }
        *contexto = 0;
        return false;
    }
    QString NombreLogRemoto() override { return e_.NombreLogCompartido(); }
    bool LogValido() override { return e_.roles.vida.FSincroLogValido; }
    QString NombreLogAbierto() override
    {
        const QString ruta = w_.ArchivoLogActual.trimmed();
        return ruta.isEmpty() ? QString() : QFileInfo(ruta).completeBaseName();
    }
    bool AdoptarLog(const QString &ruta, QString *error) override
    {
        if (!RetenerLibro(ruta, error))
            return false;
        bool cargado = false;
        if (QFileInfo::exists(ruta)) {
            try {
                LoadStringGrid(w_.StringGrid1, ruta, false);
                cargado = true;
            } catch (const std::exception &ex) {
                TrazaSincro(QStringLiteral("Resync: no se pudo leer ") + ruta + QStringLiteral(": ") +
                            QString::fromUtf8(ex.what()));
            }
        }
        if (!cargado)
            VaciarRejillaLog(w_.StringGrid1, ColumnasMarcadas());
        CambiarLibroRetenido(w_.ArchivoLogActual, ruta);
        w_.ArchivoLogActual = ruta;
        return true;
    }
    QString DireccionMaestro() override
    {
        QString d = e_.sockets->DireccionCliente().trimmed();
        if (d.isEmpty())
            d = e_.roles.vida.FUltimoMasterIP.trimmed();
        if (d.isEmpty())
            d = leekey(QString(), QStringLiteral("MasterIP")).trimmed();
        return d;
    }
    void Panel(const QString &texto) override { w_.EstadoPanel(4, texto); }
    void ProcesarMensajes() override { QCoreApplication::processEvents(); }
    void TomarCabecera(const QString &rutaCabecera) override
    {
        QStringList lineas;
        QString error;
        AjustesCabecera a;
        if (!Form4 || !LeerCabecera(rutaCabecera, &lineas, &error) ||
            !InterpretarCabecera(lineas, CuentaOperadores::Tolerante, &a, &error)) {
            TrazaSincro(QStringLiteral("Resync: cabecera del maestro no aplicada: ") + error);
            return;
        }
        Form4->AplicarCabecera(lineas, a, rutaCabecera);
    }
    // Opening the adopted log book would set the entry panel from its last
    // contact (band, mode, frequency, reports): the operator's entry is
    // parked and put back, as for a received contact.
    void AbreLog(const QString &L) override
    {
        TEntradaQSO E;
        w_.GuardarEntradaQSO(E, true);
        struct Vuelta {
            TForm1 &w;
            const TEntradaQSO &e;
            ~Vuelta() { w.RestaurarEntradaQSO(e); }
        } vuelta{w_, E};
        QString error;
        if (!::AbreLog(L, &error))
            throw std::runtime_error(error.toStdString());
    }
    void TrasAbreLogFallido() override { w_.setWindowTitle(TituloConLibro(w_.ArchivoLogActual)); }
    void RefrescarListaLogs() override
    {
        if (Form19)
            Form19->ActualizarListas();
    }
    // The roles noted the start already (pending flags, start time).
    void AlEmpezar() override {}
    void PedirOtraSincro() override { e_.roles.vida.FSincroPendienteResync = true; }
    void FirmasSinArreglo(const QString &maestro, const QString &propia) override
    {
        e_.roles.vida.ParSinArreglo = maestro + QLatin1Char('|') + propia;
        e_.roles.vida.AvisadoSinArreglo = false;
    }
    void TrasFusion() override
    {
        if (Servicios().ConcursoVisible())
            Servicios().RecalcularConcursoDesdeLog();
        w_.ActualizarEstadisticas();
        ::dameconfirmados(w_.StringGrid1, w_.EtiquetasDeEstadisticas());
        w_.Libro.Guardar();
    }

  private:
    TEnlaceVentana &e_;
    TForm1 &w_;
};

void TRolesVentana::SincroResincronizar()
{
    TEnlaceVentana *e = Enlace();
    if (!e)
        return;
    if (!e->pasosResync)
        e->pasosResync = std::make_unique<TPasosVentana>(*e, w_);
    // What the master sends meanwhile waits, and is applied after the
    // merge; a contact the merge brought in already is not added twice.
    e->despacho.RetenerDelMaestro();
    struct Soltar {
        TEnlaceVentana &e;
        TForm1 &w;
        ~Soltar()
        {
            QSet<QString> claves;
            bool hechas = false;
            e.despacho.SoltarRetenidos([&](const QString &Datos) {
                if (!hechas) {
                    const TStringGrid &g = w.StringGrid1;
                    for (int f = 1; f <= g.RowCount() - 2; ++f)
                        claves.insert(MayusculasAscii(ClaveQSO(g, f)));
                    hechas = true;
                }
                return claves.contains(MayusculasAscii(ClaveContactoDeMensaje(Datos)));
            });
        }
    } soltar{*e, w_};
    // PONGs read meanwhile compare no signatures.
    const bool antes = e->roles.vida.FSincroResincronizando;
    e->roles.vida.FSincroResincronizando = true;
    try {
        ::SincroResincronizar(*e->pasosResync);
    } catch (...) {
        e->roles.vida.FSincroResincronizando = antes;
        throw;
    }
    e->roles.vida.FSincroResincronizando = antes;
}

// ------------------------------------------------------ the file server

bool TRolesVentana::ArrancarServidorArchivos(QString *error)
{
    TEnlaceVentana *e = Enlace();
    if (!e)
        return false;
    // A slave merges what it downloads over changes it was already sent:
    // the book goes out only once every change of it is on disk, and
    // nothing goes out while a deletion's tombstone is not.
    e->servidorFTP.SetEnDisco([e](const QString &ruta) {
        return ::GuardadoEnDisco(ruta) >= ::GuardadoPedido(ruta) && e->ListasEnDisco();
    });
    return ActivarServidorEnlace(e->servidorFTP, error);
}

void TRolesVentana::PararServidorArchivos()
{
    if (TEnlaceVentana *e = Enlace())
        e->servidorFTP.Desactivar();
}

// ----------------------------------------------------- the promotion check

// What the check before taking the master role needs of the window; the
// switch-on itself is the roles' own.
class TPromocionVentana : public TAnfitrionPromocion
{
  public:
    TPromocionVentana(TEnlaceVentana &e, TForm1 &w) : e_(e), w_(w) {}

    // The roles guard the click; this guards the check itself.
    bool &PromocionEnCurso() override { return enCurso_; }
    void SetMaster(bool v) override { e_.rolesUi.SetMarca(TMarcaRol::Master, v); }
    void SetEsclavo(bool v) override { e_.rolesUi.SetMarca(TMarcaRol::Esclavo, v); }
    void SetDesactivado(bool v) override { e_.rolesUi.SetMarca(TMarcaRol::Desactivado, v); }
    void SetSincronizar(bool v) override { e_.rolesUi.SetMarca(TMarcaRol::Sincronizar, v); }
    void HabilitarSincronizar(bool v) override { e_.rolesUi.SetSincronizarHabilitado(v); }
    void CursorEspera(bool v) override { e_.rolesUi.CursorEspera(v); }
    void Panel(const QString &texto) override
    {
        w_.EstadoPanel(4, texto);
        w_.repaint();
    }
    void ProcesarMensajes() override { QCoreApplication::processEvents(); }
    bool ClienteConectado() override { return e_.roles.EsEsclavo(); }
    QString DireccionCliente() override { return e_.sockets->DireccionCliente(); }
    QString DireccionLocalCliente() override { return e_.sockets->DireccionLocalCliente(); }
    QString MasterIPConfig() override { return leekey(QString(), QStringLiteral("MasterIP")); }
    void CerrarCliente() override
    {
        e_.FSincroConectado = false;
        e_.FSincroConectando = false;
        e_.FReintento.Desarmar();
        e_.sockets->DesactivarCliente();
    }
    void SetIPPromocion(const QString &ip) override { e_.FIPPromocion = ip; }
    QStringList Candidatos() override { return e_.roles.CandidatosMaestro(); }
    bool Sondear(const QString &direccion, QString *log) override
    {
        bool probado = false;
        const bool hay = SondearMaestro(
            direccion, log, [this](const QString &p) { e_.roles.AnotarPeer(p); }, kPuertoEnlace,
            leekey(QString(), QStringLiteral("IPEnlace")).trimmed(), ClaveFTPEnlace(), &probado);
        if (!hay)
            return false;
        // Another master only when it proves that it belongs to the club
        // and holds this station's book: a stranger answering PONG, or
        // another club's master, keeps nobody from the role.
        const QString ruta = w_.ArchivoLogActual.trimmed();
        QString libro = ruta.isEmpty() ? QString() : QFileInfo(ruta).completeBaseName();
        if (libro.isEmpty())
            libro = e_.NombreLogCompartido();
        const bool mismoLibro = libro.isEmpty() || IgualSinCasoAscii(libro, *log);
        if (!probado || !mismoLibro) {
            TrazaSincro(QStringLiteral("Comprobacion de maestro: ") + direccion +
                        QStringLiteral(" contesta ") +
                        (probado ? QStringLiteral("con otro log (") + *log + QStringLiteral(")")
                                 : QStringLiteral("sin probar que es del club")) +
                        QStringLiteral("; no cuenta como maestro"));
            return false;
        }
        e_.roles.AnotarNodoConocido(direccion);
        return true;
    }

  private:
    TEnlaceVentana &e_;
    TForm1 &w_;
    bool enCurso_ = false;
};

// ------------------------------------------ the master's log book downloaded

class TDescargaVentana : public TAnfitrionDescarga
{
  public:
    explicit TDescargaVentana(TEnlaceVentana &e) : e_(e) {}

    QString HostFTP() override { return e_.rolesUi.hostFTP; }
    void SetHostFTP(const QString &host) override { e_.rolesUi.hostFTP = host; }
    QString NombreRemoto() override { return e_.NombreLogRemoto(); }
    void MostrarDialogoEsclavo() override
    {
        QString direccion, log;
        e_.rolesUi.PedirMaestro(&direccion, &log);
    }
    void ApagarEnlace() override
    {
        e_.rolesUi.SetMarca(TMarcaRol::Desactivado, true);
        e_.roles.Desactivado1Click();
        e_.rolesUi.PararServidorArchivos();
    }
    void LimpiarLogDialogo() override
    {
        if (Form50)
            Form50->Edit2->clear();
    }
    void CursorNormal() override { e_.rolesUi.CursorEspera(false); }
    bool MaestroProbado(const QString &host) override
    {
        if (ClaveEnlacePorDefecto())
            return true;
        QString log;
        bool probado = false;
        return SondearMaestro(host, &log, {}, kPuertoEnlace,
                              leekey(QString(), QStringLiteral("IPEnlace")).trimmed(), ClaveFTPEnlace(),
                              &probado) &&
               probado;
    }
    void RefrescarListaLogs() override
    {
        if (Form19)
            Form19->ActualizarListas();
    }
    bool AbreLog(const QString &nombre) override
    {
        QString error;
        if (::AbreLog(nombre, &error))
            return true;
        orv::ShowWarning(QStringLiteral("No se pudo abrir el log ") + nombre + QStringLiteral(": ") + error);
        return false;
    }

  private:
    TEnlaceVentana &e_;
};

bool TRolesVentana::ComprobarPromocion()
{
    TEnlaceVentana *e = Enlace();
    if (!e)
        return false;
    TPromocionVentana h(*e, w_);
    return ::ComprobarPromocion(h);
}

// The address the link binds to (IPEnlace), or none: every address.
QHostAddress DireccionEnlace()
{
    const QString ip = leekey(QString(), QStringLiteral("IPEnlace")).trimmed();
    QHostAddress a;
    if (!ip.isEmpty() && !a.setAddress(ip))
        TrazaSincro(QStringLiteral("IPEnlace no es una dirección válida (") + ip +
                    QStringLiteral("); se usan todas"));
    return a;
}

// The role menu: one radio group whose checked item can also be clicked
// off, the handlers after the click toggled the mark.
void ConectarMenuRoles(TForm1 &w, TEnlaceVentana &e)
{
    auto *grupo = new QActionGroup(&w);
    grupo->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (QAction *a : {w.Master1, w.Esclavo1, w.Desactivado1})
        grupo->addAction(a);
    w.Desactivado1->setChecked(true);
    w.Sincronizar1->menuAction()->setCheckable(true);
    QPointer<TEnlaceVentana> p(&e);
    auto conectar = [&w, p](QAction *a, void (TRolesEnlace::*h)()) {
        QObject::connect(a, &QAction::triggered, p, [p, h] {
            if (!p)
                return;
            p->sockets->SetEscucha(DireccionEnlace());
            (p->roles.*h)();
        });
    };
    conectar(w.Master1, &TRolesEnlace::Master1Click);
    conectar(w.Esclavo1, &TRolesEnlace::Esclavo1Click);
    conectar(w.Desactivado1, &TRolesEnlace::Desactivado1Click);
    // The log-book window's "Importa Master" goes through this item.
    QObject::connect(w.ImportardesdeMaster1, &QAction::triggered, p, [p] {
        if (!p)
            return;
        TDescargaVentana h(*p);
        DescargaMaster(h);
    });
}

const char *const kTextoApiFallida =
    "No se puede activar el sistema API para interactuar con otros programas "
    "(JTDX, WSJTD, etc...). Compruebe que el firewall no este bloqueando el "
    "OrvDestop.";

// "Permitir acceso API", after the click has toggled the mark.
void PermitirQSOExterno1Click(TForm1 &w)
{
    TEnlaceVentana *e = Enlace();
    if (!e)
        return;
    if (w.PermitirQSOExterno1->isChecked()) {
        QString error;
        if (!e->api->Activar(&error)) {
            // The menu and the panel say what is true: the interface is off.
            TrazaError(QStringLiteral("API: ") + error);
            w.PermitirQSOExterno1->setChecked(false);
            w.EstadoPanel(5, QStringLiteral("API: OFF"));
            orv::ShowWarning(QString::fromUtf8(kTextoApiFallida), &w);
            return;
        }
        w.EstadoPanel(5, QStringLiteral("API: ON"));
        w.MensajeTray(w.TrayIcon2, QStringLiteral("OrvDesktop (conexiones)"),
                      QStringLiteral("API activado, ahora puede recibir datos desde un software externo..."));
        grabakey(RutaConfig(), QStringLiteral("QSOExterno"), QStringLiteral("TRUE"));
        return;
    }
    e->api->Desactivar();
    w.EstadoPanel(5, QStringLiteral("API: OFF"));
    w.MensajeTray(w.TrayIcon1, QStringLiteral("OrvDesktop (conexiones)"),
                  QStringLiteral("API desactivado..."));
    grabakey(RutaConfig(), QStringLiteral("QSOExterno"), QStringLiteral("FALSE"));
}

} // namespace

void InstalarEnlaceSincro(TForm1 &ventana)
{
    if (auto *propio = ventana.findChild<TEnlaceSincro *>(QString(), Qt::FindDirectChildrenOnly)) {
        g_enlace = propio;
        return;
    }
    auto *enlace = new TEnlaceVentana(std::make_unique<TAnfitrionVentana>(ventana), ventana);
    g_enlace = enlace;
    // A contact the book's file holds and the grid does not was deleted
    // here when the station's tombstones say so for that book.
    SetBorradoAquiHook([](const QString &rutaLbk, const QString &clave) {
        return g_enlace && g_enlace->Tumbas().Buscar(QFileInfo(rutaLbk).completeBaseName(), clave) >= 0;
    });
    ConectarMenuRoles(ventana, *enlace);
    QPointer<TForm1> w(&ventana);
    QObject::connect(ventana.PermitirQSOExterno1, &QAction::triggered, g_enlace, [w] {
        if (w)
            PermitirQSOExterno1Click(*w);
    });
}

TDespachoEnlace *DespachoPrograma()
{
    return Enlace() ? &Enlace()->despacho : nullptr;
}

TInterfazExterna *InterfazExternaPrograma()
{
    return Enlace() ? Enlace()->api : nullptr;
}

void AplicarOpcionesEnlace(TForm1 &ventana)
{
    const QStringList args = ArgumentosPrograma();
    if (args.contains(QStringLiteral("--envia-udp"), Qt::CaseInsensitive) &&
        !ventana.EnvaUDP23341->isChecked()) {
        ventana.EnvaUDP23341->setChecked(true);
        ventana.EnvaUDP23341Click();
    }
    const int i = int(args.indexOf(
        QRegularExpression(QStringLiteral("--abrir"), QRegularExpression::CaseInsensitiveOption)));
    if (i < 0)
        return;
    const QString nombre = args.value(i + 1);
    const int r = int(
        args.indexOf(QRegularExpression(QStringLiteral("--rol"), QRegularExpression::CaseInsensitiveOption)));
    const QString rol = r < 0 ? QString() : args.value(r + 1).toLower();
    if (r >= 0 && rol != QLatin1String("maestro") && rol != QLatin1String("esclavo"))
        std::fprintf(stderr, "OrvDesktop: --rol espera \"maestro\" o \"esclavo\"\n");
    // Once the first show is over, as a click of the operator would.
    QPointer<TForm1> w(&ventana);
    QTimer::singleShot(0, &ventana, [w, nombre, rol] {
        if (!w)
            return;
        QString error;
        if (nombre.isEmpty())
            error = QStringLiteral("falta el nombre del log tras --abrir");
        else if (AbreLog(nombre, &error)) {
            TEnlaceVentana *e = Enlace();
            if (e && rol == QLatin1String("maestro") && !w->Master1->isChecked()) {
                // The whole check runs; its question is answered Yes and
                // any other box goes to the error output instead of waiting.
                orv::SetDialogHook([](const orv::DialogRequest &r) {
                    if (r.kind == orv::DialogKind::Question)
                        return int(orv::BtnYes);
                    std::fprintf(stderr, "OrvDesktop: %s\n", qUtf8Printable(r.text));
                    return r.defaultButton;
                });
                w->Master1->trigger();
                orv::SetDialogHook(nullptr);
            } else if (e && rol == QLatin1String("esclavo") && !w->Esclavo1->isChecked()) {
                // A club's PCs after a power cut: a slave may start before
                // its master and waits for it.
                e->rolesUi.dialogoDesdeAjustes = true;
                e->roles.EsclavoPorOpcion();
                w->Esclavo1->trigger();
                e->rolesUi.dialogoDesdeAjustes = false;
            }
            return;
        }
        std::fprintf(stderr, "OrvDesktop: no se pudo abrir el log \"%s\": %s\n", qUtf8Printable(nombre),
                     qUtf8Printable(error));
        // Started from a launcher, nobody reads the error output: the
        // operator gets the box the log-book window shows.
        orv::ShowWarning(TextoLibroNoAbierto(nombre, error), w);
    });
}

bool TServiciosPrograma::ActivarApi(QString *error)
{
    TEnlaceVentana *e = Enlace();
    if (!e) {
        if (error)
            *error = QStringLiteral("el enlace no está preparado.");
        return false;
    }
    return e->api->Activar(error);
}

void TServiciosPrograma::DesactivarApi()
{
    if (TEnlaceVentana *e = Enlace())
        e->api->Desactivar();
}

void TServiciosPrograma::CerrarServidoresEnlace()
{
    DesactivarApi();
    if (TEnlaceVentana *e = Enlace()) {
        e->rolesUi.cerrando = true;
        e->roles.CerrarSockets();
        e->servidorFTP.Desactivar();
    }
}

bool TServiciosPrograma::EsEsclavo()
{
    TEnlaceVentana *e = Enlace();
    return e && e->roles.EsEsclavo();
}

void TerminarEnlacePrograma()
{
    if (TEnlaceVentana *e = Enlace()) {
        e->rolesUi.hostFTP.clear();
        e->roles.TerminarPorCambioDeLog();
    }
}

void DesactivarEnlacePrograma()
{
    if (TEnlaceVentana *e = Enlace()) {
        e->rolesUi.SetMarca(TMarcaRol::Desactivado, true);
        e->roles.Desactivado1Click();
    }
}

void TServiciosPrograma::AnotarMensajeVisto(const QString &clave)
{
    if (TEnlaceVentana *e = Enlace())
        e->despacho.AnotarMensajeVisto(clave);
}

void TServiciosPrograma::SincroInit()
{
    if (g_enlace)
        g_enlace->SincroInit();
}

bool TServiciosPrograma::EnlaceSincroActivo()
{
    return g_enlace && g_enlace->EnlaceSincroActivo();
}

bool TServiciosPrograma::SincronizacionActiva()
{
    return g_enlace && g_enlace->SincronizacionActiva();
}

void TServiciosPrograma::AnotarTumba(const QString &clave)
{
    if (g_enlace)
        g_enlace->AnotarTumba(clave);
}

void TServiciosPrograma::SincroAnotarEdicion(const QString &claveVieja, int fila, const QList<int> &columnas)
{
    if (g_enlace)
        g_enlace->SincroAnotarEdicion(claveVieja, fila, false, columnas);
}

QString TServiciosPrograma::ClaveMensaje(const QString &texto)
{
    return ::ClaveMensaje(texto);
}

void TServiciosPrograma::SincroEncolar(const QString &texto)
{
    if (g_enlace)
        g_enlace->SincroEncolar(texto);
}

void TServiciosPrograma::QuitarTumbaFila(int fila)
{
    if (g_enlace)
        g_enlace->QuitarTumbaFila(fila);
}

bool TServiciosPrograma::BuzonLleno()
{
    return g_enlace && g_enlace->BuzonLleno();
}
