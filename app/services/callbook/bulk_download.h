// The bulk callbook download: every contact of the open log book is looked
// up in QRZ and HamQTH in one run, and what the callbooks know fills the
// row's empty callbook cells ("QSL info" is replaced whenever HamQTH gives
// one). The run works on a thread of its own while the window TForm47
// "Importando" shows its progress; each row is written on the UI thread,
// found again by its contact number and callsign. Closing the window stops
// the run after the row in hand. The contact file is not saved: the cells
// reach it with the next save of the log book.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;

class TDescargaMasiva
{
  public:
    // On the UI thread: the contact rows (number and callsign), the session
    // flags and whether credentials are stored are copied now.
    TDescargaMasiva();

    // Runs on a thread of its own.
    void Start();
    // The run on the calling thread; the grid is written on the UI thread.
    void Execute();

    // Called on the UI thread: the progress (position, maximum) and the end.
    std::function<void(int, int)> alProgreso;
    std::function<void()> alTerminar;
    // Set to stop after the row in hand.
    std::shared_ptr<std::atomic<bool>> parar = std::make_shared<std::atomic<bool>>(false);

    // Results: contact rows, rows that received a QRZ and a HamQTH reply
    // carrying a station's data.
    int filas = 0;
    int filasQRZ = 0;
    int filasHamQTH = 0;
    // What failed, per service that took part (switched on, with
    // credentials): no connection to the Internet at all, no session from
    // its login (then none of its lookups was made), and the lookups that
    // got no reply from the service (a time-out, an HTTP error, a reply
    // that is not the service's), with the reason of the first one. A reply
    // that has no data of the station is no failure.
    struct Fallos {
        bool tomaParte = false;
        bool sinSesion = false;
        int consultas = 0, fallidas = 0;
        QString motivo;
    };
    bool sinInternet = false;
    Fallos fallosQRZ, fallosHamQTH;

    // The Spanish lines that say what failed (none when nothing did).
    QStringList TextoFallos() const;

  private:
    struct Fila {
        QString numeral, indicativo;
    };
    QList<Fila> filas_;
    bool credQRZ_ = false, credHam_ = false;
    bool qrzOn_ = false, hamOn_ = false;
};

class TForm47 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm47(QWidget *parent = nullptr);
    // A run still going stops after the row in hand.
    ~TForm47() override;

    QLabel *Label1 = nullptr; // "Procesando espere..."
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *Label2 = nullptr; // empty
    QLabel *Label3 = nullptr; // the red hint

    void FormShow();
    bool EnCurso() const { return enCurso_; }

  protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

  private:
    bool enCurso_ = false;
    std::shared_ptr<std::atomic<bool>> parar_;
};

extern TForm47 *Form47;

// The menu item "Descarga Masiva de DB" (and its hidden QRZ twin): needs
// the QRZ credentials, asks, then shows TForm47, which starts the run.
void DescargaMasivadeQRZ1Click();
