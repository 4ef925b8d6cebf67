// The MyeQSL windows:
// - TForm30 "Conexión con MyeQSL": logs in with its user name and password
//   boxes (filled from the stored access) and keeps the session token
//   TokenMyeQSL; its default comment goes on the cards uploaded.
// - TForm31 "Gestión de MyeQSL": lists the received cards (inbox) or the
//   sent ones (logbook), shows one card's picture and marks the log book's
//   contact whose card arrived. Its 10 s watchdog Timer1 also guards the
//   login.
// - TForm32 "Ver MyeQSL": one card picture, which can be saved as PNG.
// All three live from start-up to exit; requests run on worker threads.
#pragma once

#include "logcore/log_grid.h"
#include "services/eqsl/card_views.h"
#include "services/service_worker.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSystemTrayIcon;
class QTimer;
class TStringGridView;
struct HttpsRespuesta;

class TForm30 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm30(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;          // "Usuario"
    QLineEdit *Edit2 = nullptr;          // "Contraseña"
    QLineEdit *Edit3 = nullptr;          // "Comentario QSL por defecto"
    QPushButton *SpeedButton1 = nullptr; // "&Conectar"
    QLabel *Label4 = nullptr;            // "Ya estás conectado..."
    QPlainTextEdit *Memo1 = nullptr;     // the last login reply (hidden)

    void FormCreate();
    void FormShow();
    void Edit1Click();
    void Edit2Click();
    void SpeedButton1Click();
    // The login, run on the UI thread after the click has returned.
    void entrada();
    void Memo1Change();
    void FormCloseQuery();
    // Drops a login on its way (the watchdog does when it fires).
    void Cancelar();

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  public slots:
    void done(int result) override;

  private:
    TPeticionUnica peticion_;
};

class TForm31 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm31(QWidget *parent = nullptr);

    QPushButton *SpeedButton1 = nullptr; // "Ver &Buzon de Entrada"
    QPushButton *SpeedButton2 = nullptr; // "Ver &Salidas"
    QPushButton *SpeedButton3 = nullptr; // the login window (hidden)
    QLabel *Label2 = nullptr;            // the user logged in
    QLabel *Label14 = nullptr;           // "Descargando MyeQSL..."
    TStringGrid StringGrid1;
    TStringGridView *StringGrid1View = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *DescargarTarjeta1 = nullptr, *MarcarRecibida1 = nullptr;
    QTimer *Timer1 = nullptr; // watchdog, 10 s
    QTimer *Timer2 = nullptr; // hides the tray icon, 5 s
    QSystemTrayIcon *TrayIcon1 = nullptr;

    void FormShow();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    // The list replies: inbox, logbook.
    void Memo1Change(const QString &respuesta);
    void Memo2Change(const QString &respuesta);
    void StringGrid1DblClick();
    void DescargarTarjeta1Click();
    // The card reply: the picture's address.
    void Memo3Change(const QString &respuesta);
    void MarcarRecibida1Click();
    void Timer1Timer();
    void Timer2Timer();
    void FormCloseQuery();

    // True after an inbox request, false after a logbook one.
    bool Entrada() const { return entrada_; }
    bool Ocupado() const { return peticion_.Ocupada(); }

  protected:
    void showEvent(QShowEvent *event) override;

  public slots:
    void done(int result) override;

  private:
    void PedirLista(bool entrada);
    void PedirTarjeta(bool dobleClic);
    void Pedir(const QString &url, std::function<void(const HttpsRespuesta &)> alTerminar,
               bool imagen = false);
    void AplicarLista(const QString &respuesta);
    bool TarjetaSeleccionada(QStringList &tarjeta) const;

    bool entrada_ = true;
    TPeticionUnica peticion_;
};

class TForm32 : public TVisorTarjeta
{
    Q_OBJECT
  public:
    explicit TForm32(QWidget *parent = nullptr);

    void PonerImagen(const QImage &imagen);
    void FormShow() override;
};

extern TForm30 *Form30;
extern TForm31 *Form31;
extern TForm32 *Form32;
