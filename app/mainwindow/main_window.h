// The main window: the station's log book and the entry panel live here,
// and every other window works on its grid and fields. The class spans
// several files, one per concern: the layout (main_window.cpp), start-up and
// shutdown (main_window_startup.cpp), the menu and toolbar commands
// (main_window_commands.cpp), the status bar, tray and styles
// (status_bar.cpp), the add-contact transaction (add_contact.cpp), the
// contact entry panel (entry_panel.cpp) and the commands on logged contacts
// (grid_commands.cpp).
#pragma once

#include "logcore/log_save.h"
#include "mainwindow/add_contact.h"

#include <QImage>
#include <QMainWindow>
#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QPoint;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTableWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TIndiceIndicativos;
class TListaIndicativos;
class TStatusBar;
class TStringGridView;
struct EtiquetasEstadisticas;
struct TContactoActual;
struct TEntradaQSO;
class TWatchdogThread;

class TForm1 : public QMainWindow, public TCamposAlta
{
    Q_OBJECT
  public:
    explicit TForm1(QWidget *parent = nullptr);
    ~TForm1() override;

    // --- Life cycle (main_window_startup.cpp) ---
    // Creation handler, run by the start-up right after the window is built.
    void FormCreate();
    // First show: command line, placement, automatic callbook logins.
    void FormShow();
    // Close query: stores the settings, saves the open log book, asks the
    // operator; true when the window may close. When the log book cannot be
    // saved the operator is told and may stay in the program.
    bool FormCloseQuery();
    void Salir1Click();
    // Ends the program without the question, as when the desktop session
    // ends: settings and log book saved, services closed.
    void CerrarPorSesion();
    bool PrimeraMuestraHecha() const { return formShowDone_; }
    bool WatchdogEnMarcha() const { return watchdog_ != nullptr; }

    // --- Status bar, tray, styles (status_bar.cpp) ---
    void EstadoPanel(int APanel, const QString &Texto);
    QString PanelTexto(int APanel) const;
    void AjustarPanelEstado();
    void MensajeTray(QSystemTrayIcon *TrayIcon, const QString &titulo, const QString &mensaje);
    void Timer3Timer();
    void ActualizarBotonesLog();
    void ActualizarMarcasEstilo();
    void MostrarServiciosExternosEQSL();
    void StatusBar1DblClick();
    void Image1DblClick();
    // Loads the station logo from a file; false when it cannot be read.
    bool CargarLogo(const QString &ruta);
    void EstiloNormal1Click();
    void EstiloOscuro1Click();

    // --- Commands (main_window_commands.cpp) ---
    void General1Click();
    void Expedicin1Click();
    void SpeedButton3Click();
    void Estacin1Click();
    void SpeedButton4Click();
    void ServiciosExternos1Click();
    void Correo1Click();
    void ImportarADIF2Click();
    void ImpoertarCabrillo1Click();
    void ExpotarADIF1Click();
    void Mostar1Click();
    void SpeedButton5Click();
    void PSKRTTY1Click();
    void Macros1Click();
    void Configuracin1Click();
    void SpeedButton6Click();
    void catClick();
    void FT8FT41Click();
    // "--ft8": opens the FT8/FT4 window once, when a log book is loaded.
    void AbrirFT8SiSePidio();
    void SpeedButton2Click();
    void SpeedButton9Click();
    void Etiquetartodoellibroactual2Click();
    void AbrirColadeImpresin1Click();
    void AbrirEtiquetado1Click();
    // The label queue's feeders (qsl_host_impl.cpp).
    void EnviaraColadeImpresin1Click();
    void GeneraretiquetasdeQSL1Click();
    void LimipiarColadeImpresin1Click();
    void Kartelo1Click();
    void ImprimirQSL1Click();
    void SpeedButton8Click();
    void ControldeEntidadesDXCC1Click();
    void ControlDivisionesCB1Click();
    void VerColumnasenelLog1Click();
    void ImprimirLog1Click();
    void Control1Click();
    void Pantalla1Click();
    void DXCLster1Click();
    void SpeedButton11Click();
    void LocatorCalculator1Click();
    void Acercade1Click();
    void ElOrv1Click();
    void HamQTHcom1Click();
    void VerenMyeQSL1Click();
    void SpeedButton7Click();
    void SpeedButton12Click();
    void AccesoOrv1Click();
    void Button4Click();
    void AccesoaMyeQSL1Click();
    void AccesoeQSL1Click();
    void AccesoaeQSLcc1Click();
    void ConfigurarKartelo1Click();
    // The backups of the log books (club_host_impl.cpp).
    void N10Click();
    void DescargarcopiadeSeguridaddelServidordelOrv1Click();
    void CrearCopiadeSeguridaddetodo1Click();
    void RecuperarCopiadeSeguridad1Click();
    void UsarCdigoICAO1Click();
    void UsarCdigoColoquial1Click();
    void Button1Click();
    // Refreshes the statistics panel from the log grid.
    void ActualizarEstadisticas();
    void VerenContactoActual1Click();
    // Fills the "Contacto Actual" labels for a callsign on a band.
    void damedatos(const QString &indi, const QString &banda);
    // Writes the texts of one lookup into the "Contacto Actual" labels.
    void MostrarContactoActual(const TContactoActual &c);

    // --- eQSL, MyeQSL and Nimbalog (eqsl_host_impl.cpp) ---
    void EnviarleeQSL1Click();
    void EnviarleMyeQSL1Click();
    void eQSLEnviada1Click();
    void eQSLRecibida1Click();
    void NimbalogClick();
    void GestindeMyeQSL1Click();
    void Memo2Change();

    // --- Contact entry panel (entry_panel.cpp) ---
    void Edit1Change();
    void Edit1Enter();
    void Edit1KeyPress(QChar &Key);
    void Edit2Change();
    void Edit2KeyPress(QChar &Key);
    void Edit3Change();
    void Edit3KeyPress(QChar &Key);
    void Edit4Change();
    void Edit4Exit();
    void Edit4KeyPress(QChar &Key);
    void Edit5KeyPress(QChar &Key);
    void Edit6Change();
    void Edit6Enter();
    void ComboBox1Change();
    void ComboBox2Change();
    // Both reports take the default of the mode shown (599 in CW, RTTY and
    // PSK, +00 in FT8, FT4 and FT2, else 59).
    void PonerInformesDeModo();
    void CheckBox1Click();
    void CheckBox2Click();
    void Timer1Timer();
    // The UTC clock label and, with the real-time box ticked, the time and
    // date fields.
    void MostrarHoraUTC();
    void Timer2Timer();
    void EnviarNimbalog1Click();
    void EnviareQSL1Click();
    void EnviarMyeQSL1Click();
    void EnviaralDXClster1Click();
    void ActivarComentario1Click();
    // Band from the frequency field.
    void CambioBanda();
    // Duplicate mark and call list for a typed callsign.
    void compruebapartereves(const QString &indi);
    // Call list for the search text.
    void compruebabuscar(const QString &indi);
    // Call list of the rows whose callsign equals the text.
    void Busca(const QString &indi);
    // Parks the entry panel (forzar: even with a blank callsign field) and
    // puts a parked panel back.
    void GuardarEntradaQSO(TEntradaQSO &entrada, bool forzar);
    void RestaurarEntradaQSO(const TEntradaQSO &entrada);
    // Writes a pending "LastFreq" into config.ini now.
    void GuardarUltimaFrecuencia();

    // --- Commands on logged contacts (grid_commands.cpp) ---
    void StringGrid1SelectCell(int ARow);
    // "Re-Enumerar log": renumbers the contacts and saves the contact file
    // at once; a failed save puts the old numbers back and says so.
    void ReenumerarYGuardar();
    void StringGrid1DblClick();
    // Right button released at `pos` (viewport coordinates of the grid).
    void StringGrid1MouseUp(const QPoint &pos);
    void ImportarADIF1Click();
    void ImportarCabrillo1Click();
    void QSLEnviada1Click();
    void QSLRecibida1Click();
    void QRZcom1Click();
    void RecalcularPuntos1Click();
    void ListBox1DblClick();
    // The sort selectors: sort the log by the chosen key and direction.
    void ComboBox4Change();
    void ComboBox5Change();

    // --- Callbooks and service sessions (callbook_host_impl.cpp) ---
    void DatosdeQRZcom2Click();
    void DatosdeQRZcom1Click();
    void DescargarInfoQRZcom1Click();
    void DescargarInfo1Click();
    void SpeedButton10Click();
    void DescargaMasivadeQRZ1Click();
    void SetClaveQRZ(const QString &S);
    void SetClaveHamQTH(const QString &S);
    bool CheckInternetConnection();

    // --- The add-contact transaction (add_contact.cpp) ---
    void SpeedButton1Click();
    // A contact handed over by another window, program or station: logged
    // with its own values, the entry panel left as the operator has it.
    TResultadoEntrega AltaContactoEntregado(const TEntregaAlta &entrega);
    // True when the row was added; a refusal stays silent towards the
    // caller, who may read it in *detalle.
    bool AltaQSODesdeFT8(const QString &Indicativo, const QString &Banda, const QString &Modo,
                         const QString &RstEnv, const QString &RstRec, const QString &Frec,
                         const QString &Fecha, const QString &Hora, const QString &Locator,
                         const QString &Comentario, TResultadoEntrega *detalle = nullptr);
    void EnvaUDP23341Click();

    // --- Public fields other windows read and write ---
    bool FHamQTHOn = false;
    bool FQRZOn = false;
    bool FEQslError = false;
    QString Permanente = QStringLiteral("0");
    QString ComentarioPermanente;
    int esmgm = 0;
    int conexion_orv = 0;
    int conexion_internet = 0;
    int conexion_qrz = 0;
    int FLastRowInfo = -1;

    // The open log book: the log grid and its contact file's path.
    LogBookState Libro;
    TStringGrid &StringGrid1 = Libro.StringGrid1;
    QString &ArchivoLogActual = Libro.ArchivoLogActual;

    // --- Controls ---
    // Log grid (its view) and the sort selectors on the toolbar (key,
    // direction), enabled while the log holds two contacts or more.
    TStringGridView *StringGrid1View = nullptr;
    QComboBox *ComboBox4 = nullptr, *ComboBox5 = nullptr;
    // Contest panel, shown while a contest log book is open: the score
    // table and the score caption ("PUNTOS: ...").
    QFrame *Panel11 = nullptr;
    QTableWidget *StringGrid2 = nullptr;
    QLabel *Label67 = nullptr;
    // Entry panel; Label68 is the search box's caption, shown and hidden
    // with the contest panel.
    QGroupBox *Panel3 = nullptr;
    QLabel *Label68 = nullptr;
    QLineEdit *Edit1 = nullptr, *Edit2 = nullptr, *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr,
              *Edit6 = nullptr;
    QComboBox *ComboBox1 = nullptr, *ComboBox2 = nullptr, *ComboBox3 = nullptr;
    QLineEdit *MaskEdit1 = nullptr, *MaskEdit2 = nullptr;
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QToolButton *SpeedButton8 = nullptr;
    // "QRZ": the callsign's callbook page.
    QToolButton *SpeedButton10 = nullptr;
    QLabel *Label33 = nullptr, *Label39 = nullptr;
    TListaIndicativos *ListBox1 = nullptr;
    // Guide lines of the Enter path.
    QFrame *Shape2 = nullptr, *Shape5 = nullptr, *Shape6 = nullptr, *Shape7 = nullptr, *Shape8 = nullptr,
           *Shape9 = nullptr;
    // "Contacto Actual".
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr, *Label5 = nullptr,
           *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr, *Label22 = nullptr, *Label24 = nullptr,
           *Label26 = nullptr, *Label28 = nullptr;
    // Statistics, and the open log book's station callsign (Label40), name
    // (Label49) and municipality ("DME: ...", Label50).
    QLabel *Label37 = nullptr, *Label34 = nullptr, *Label42 = nullptr, *Label44 = nullptr, *Label46 = nullptr,
           *Label61 = nullptr, *Label64 = nullptr, *Label65 = nullptr, *Label57 = nullptr, *Label58 = nullptr,
           *Label59 = nullptr, *Label40 = nullptr, *Label49 = nullptr, *Label50 = nullptr;
    // The value labels of the statistics panel, as the statistics
    // functions take them.
    EtiquetasEstadisticas EtiquetasDeEstadisticas() const;
    QPushButton *Button1 = nullptr;
    QLabel *Image1 = nullptr;
    // Last eQSL server reply (hidden).
    QPlainTextEdit *Memo1 = nullptr;
    // Last MyeQSL server reply (hidden); writing it runs Memo2Change.
    QPlainTextEdit *Memo2 = nullptr;
    QTimer *Timer1 = nullptr, *Timer2 = nullptr, *Timer3 = nullptr;

    // Toolbar.
    QToolBar *ToolBar1 = nullptr;
    QToolButton *SpeedButton2 = nullptr, *SpeedButton3 = nullptr, *SpeedButton4 = nullptr,
                *SpeedButton5 = nullptr, *SpeedButton6 = nullptr, *SpeedButton7 = nullptr,
                *SpeedButton9 = nullptr, *SpeedButton11 = nullptr, *SpeedButton12 = nullptr,
                *SpeedButtonFT8 = nullptr;

    TStatusBar *StatusBar1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr, *TrayIcon2 = nullptr, *TrayIcon3 = nullptr, *TrayIcon4 = nullptr,
                    *MensajeBarraTareas = nullptr;

    // Menus.
    QMenu *General1 = nullptr, *IntercambiodeLog1 = nullptr, *ModosDigitales1 = nullptr,
          *Sincronizar1 = nullptr, *PromocinRadio1 = nullptr, *Etiquetas1 = nullptr, *Servicios1 = nullptr,
          *Ayuda1 = nullptr;
    QMenu *PopupMenu1 = nullptr, *PopupMenu2 = nullptr, *PopupMenu3 = nullptr;
    QAction *Nuevo1 = nullptr, *Abrir1 = nullptr, *Guardar1 = nullptr, *N1 = nullptr, *Expedicin1 = nullptr,
            *Estacin1 = nullptr, *ServiciosExternos1 = nullptr, *Correo1 = nullptr, *EstiloNormal1 = nullptr,
            *EstiloOscuro1 = nullptr, *ImportarADIF2 = nullptr, *ImpoertarCabrillo1 = nullptr,
            *ExpotarADIF1 = nullptr, *ImprimirLog1 = nullptr, *Salir1 = nullptr;
    QAction *RecalcularPuntos1 = nullptr, *ReEnumerarlog1 = nullptr, *ControldeEntidadesDXCC1 = nullptr,
            *ControlDivisionesCB1 = nullptr, *DescargaMasivadesdeHamQTHcom1 = nullptr,
            *DescargaMasivadeQRZ1 = nullptr;
    QAction *Mostar1 = nullptr, *Macros1 = nullptr, *Configuracin1 = nullptr, *FT8FT41 = nullptr,
            *ConfigurarCAT1 = nullptr;
    QAction *Master1 = nullptr, *Esclavo1 = nullptr, *Desactivado1 = nullptr, *PermitirQSOExterno1 = nullptr,
            *EnvaUDP23341 = nullptr, *ImportardesdeMaster1 = nullptr;
    QAction *Control1 = nullptr, *Pantalla1 = nullptr, *UsarCdigoICAO1 = nullptr,
            *UsarCdigoColoquial1 = nullptr;
    QAction *GeneraretiquetasdeQSL1 = nullptr, *EtiquetartodoelLibroActual1 = nullptr,
            *AbrirEtiquetado1 = nullptr, *LimipiarColadeImpresin1 = nullptr,
            *EnviaraColadeImpresin1 = nullptr, *Kartelo1 = nullptr;
    QAction *DXCLster1 = nullptr, *LocatorCalculator1 = nullptr, *Nimbalog = nullptr, *QRZ1 = nullptr;
    QAction *AccesoaMyeQSL1 = nullptr, *GestindeMyeQSL1 = nullptr;
    // "&Herramientas": the cloud and disk backups of the log books.
    QMenu *Herramientas1 = nullptr;
    QAction *N10 = nullptr, *DescargarcopiadeSeguridaddelServidordelOrv1 = nullptr,
            *CrearCopiadeSeguridaddetodo1 = nullptr, *RecuperarCopiadeSeguridad1 = nullptr;
    QAction *Acercade1 = nullptr, *ElOrv1 = nullptr;
    // Row menu of the log grid.
    QAction *ImportarADIF1 = nullptr, *ImportarCabrillo1 = nullptr, *DescargarInfoQRZcom1 = nullptr,
            *DescargarInfo1 = nullptr, *EnviarleeQSL1 = nullptr, *EnviarleMyeQSL1 = nullptr,
            *eQSLEnviada1 = nullptr, *eQSLRecibida1 = nullptr, *QSLEnviada1 = nullptr,
            *QSLRecibida1 = nullptr, *QRZcom1 = nullptr;
    QMenu *amaoLog1 = nullptr;
    QAction *VerenContactoActual1 = nullptr, *HamQTHcom1 = nullptr, *VerenMyeQSL1 = nullptr,
            *ImprimirQSL1 = nullptr, *VerColumnasenelLog1 = nullptr;
    // Add options.
    QAction *EnviarNimbalog1 = nullptr, *EnviareQSL1 = nullptr, *EnviarMyeQSL1 = nullptr,
            *DatosdeQRZcom2 = nullptr, *DatosdeQRZcom1 = nullptr, *DatosdeMyeQSL1 = nullptr,
            *ActivarComentario1 = nullptr, *EnviaralDXClster1 = nullptr, *PSKRTTY1 = nullptr;
    // Label queue popup.
    QAction *Etiquetartodoellibroactual2 = nullptr, *AbrirColadeImpresin1 = nullptr;

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void ConstruirMenus();
    void ConstruirBarraHerramientas();
    QWidget *ConstruirPanelEntrada();
    QWidget *ConstruirPanelContacto();
    QWidget *ConstruirPanelLateral(QWidget *padre);
    // The entry fields' widths for the longest value each one shows.
    void AjustarAnchosCampos();
    QWidget *ConstruirPanelConcurso(QWidget *padre);
    void ConstruirBarraEstado();
    void ConectarComandos();
    // Connects each action's trigger to its handler.
    using AccionManejador = std::pair<QAction *, void (TForm1::*)()>;
    void ConectarAcciones(std::initializer_list<AccionManejador> lista);
    void ConectarPanelEntrada();
    void SoltarPanelEntrada();
    void ConectarComandosRejilla();
    void ConectarComandosCallbook();
    void ConectarComandosEQSL();
    void ReiniciarBotonAnadir();
    void MostrarFilas(const std::vector<int> &filas);
    void MarcarComboCambiado();
    void MarcaQSL(int columna);
    void ActualizarConfirmados();
    void LeerAjustesCreacion();
    void AplicarEstiloInicial();
    void ColocarVentana();
    void LoginsAutomaticos();
    void ApagarLoginAutomatico(bool hamqth);
    void LoginAutomaticoTerminado(bool hamqth, const QString &sesion);
    void AjustarFrecuenciaUltimoContacto();
    void GuardarAjustesVentana();
    void GuardarLibroAbierto();
    // Stores the settings and saves the open log book; the reason when the
    // log book could not be saved, else the empty text.
    QString GuardarAntesDeCerrar();
    void CerrarServicios();
    bool EsclavoRehusa();
    TResultadoEntrega Alta(const TEntregaAlta *entrega);
    void AltaEnCurso(const TEntregaAlta *entrega, bool &filaCreada);
    bool ValidarPanelAlta();
    TPanelAlta PanelAlta() const;
    void FanOutAlta(int fila, const TContacto &contacto);
    void MostrarServiciosExternos();
    QString IndicativoFilaSeleccionada() const;

    bool formShowDone_ = false;
    bool cerrando_ = false;
    QImage FGlifoNormalFT8, FGlifoGrisFT8, FGlifoNormalDigi, FGlifoGrisDigi, FGlifoNormalEQSL, FGlifoGrisEQSL;
    bool glifosHechos_ = false;
    // Watches the UI heartbeat from creation until the close stops it.
    std::unique_ptr<TWatchdogThread> watchdog_;
    // Callsign, band and mode of every log row, for the duplicate mark.
    std::unique_ptr<TIndiceIndicativos> indiceIndicativos_;
    // "LastFreq" waits here for a quiet moment of the frequency field.
    QTimer *temporizadorFrecuencia_ = nullptr;
    QString frecuenciaPendiente_;
    bool hayFrecuenciaPendiente_ = false;
};

// The one main window of the process (null before it is created and after
// it is destroyed).
extern TForm1 *Form1;
