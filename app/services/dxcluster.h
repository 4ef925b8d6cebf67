// The DX cluster window "DX Clúster": one telnet connection to a DX
// cluster node, the node's spots listed under a band filter with worked
// marks against the open log book, tray balloons for new spots, and a
// double click that tunes the radio (or fills the entry panel). The
// add-contact transaction sends its spot line through the same
// connection (EnviarSpotAlta).
//
// The node is the one picked in the window's node list (dxclist.qdx:
// name, host, port; 8000 when the port is missing); only without a list
// the config.ini settings DXClusterHost and DXClusterPort name it. The
// password lives in the credential store under "DXClusterPass".
#pragma once

#include "services/dx_spot.h"

#include <QDialog>
#include <QTableView>

#include <array>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QSystemTrayIcon;
class QTcpSocket;
class QTimer;
class TSpotModel;

// The spot list StringGrid1: 8 text columns; the last row is always the
// empty row the next spot goes into, so n spots make n + 1 rows.
class TSpotGrid : public QTableView
{
    Q_OBJECT
  public:
    explicit TSpotGrid(QWidget *parent = nullptr);
    ~TSpotGrid() override;

    int RowCount() const;
    QString Cells(int col, int row) const;
    void SetCell(int col, int row, const QString &text);
    // Appends the new empty last row.
    void AddRow();
    // Removes the oldest rows (the top n).
    void RemoveFirstRows(int n);
    // The selected row, -1 when none.
    int Row() const;
    void SetRow(int row);

    static constexpr int kColumnas = 8;

  private:
    TSpotModel *model_;
};

class TForm33 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm33(QWidget *parent = nullptr);
    ~TForm33() override;

    // Creation: credentials from config.ini and the credential store, and
    // the node list.
    void FormCreate();

    // Connect or disconnect.
    void SpeedButton1Click();
    // Entity marks and balloon of the spot in row `fila`.
    void cargoentis(const QString &indicativo, int fila);
    // Fills the node list and selects the stored choice.
    void cargalistadx();

    void StringGrid1Click();
    void StringGrid1DblClick();
    void ScrollBar1Scroll(int posicion);
    void ComboBox3Change();
    void Timer1Timer();
    void Timer2Timer();

    // True while the connection to the node is up.
    bool Conectado() const;
    // Sends text to the node in Windows-1252; false when not connected.
    bool EnviarTexto(const QString &texto);

    // At most this many spots are kept; the oldest go first.
    static constexpr int kMaxSpots = 1000;

    // Controls.
    QTcpSocket *telnet = nullptr;
    QPushButton *SpeedButton1 = nullptr;
    QLabel *Label6 = nullptr;
    QProgressBar *ProgressBar2 = nullptr;
    QComboBox *ComboBox1 = nullptr; // node list
    QComboBox *ComboBox2 = nullptr; // bands
    QComboBox *ComboBox3 = nullptr; // modes
    QLineEdit *Edit1 = nullptr;     // password (hidden)
    QLineEdit *Edit2 = nullptr;     // user (hidden)
    TSpotGrid *StringGrid1 = nullptr;
    QScrollBar *ScrollBar1 = nullptr;
    QSystemTrayIcon *TrayIcon1 = nullptr;
    QTimer *Timer1 = nullptr; // hides the tray icon 5 s after a disconnect
    QTimer *Timer2 = nullptr; // review hold, 60 s
    // The last balloon of a new spot, and how many were shown.
    QString BalloonTitle;
    QString BalloonHint;
    int BalloonCount = 0;

  protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

  private:
    void FormShow();
    void FormCloseQuery();
    void telnetConnecting();
    void telnetConnected();
    void telnetDisconnect();
    void telnetError();
    void telnetRead();
    void ProcesarLinea(const QString &linea);
    void AnadirSpot(const TDxSpot &spot);
    // The review-hold rule after the operator moved the selection.
    void RevisarRetencion();
    void MostrarUltimo();
    void EstadoProgreso(int estado);
    // The host and port to connect to, or false and the reason in Spanish.
    bool NodoElegido(QString *host, quint16 *puerto, QString *error) const;
    // The status label in a colour.
    void MostrarEstado(const char *color, const QString &texto);

    TDxLineSplitter lineas_;
    // The operator pressed "&Desconectar": the label goes once closed.
    bool cerrando_ = false;
    // The attempt under way reached the node.
    bool huboConexion_ = false;
};

// The DX cluster window of the process (null before it is created).
extern TForm33 *Form33;

// The add-contact transaction's spot: sends LineaSpotAlta for the rig
// frequency and the callsign when the option is ticked, the cluster and
// the rig panel are connected, the band is not "11M" and the rig frequency
// is known. True when the line was sent.
bool EnviarSpotAlta(bool opcionMarcada, const QString &banda, const QString &indicativo);
