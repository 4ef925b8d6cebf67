// The eQSL windows:
// - TForm25 "Acceso a eQSL": the eQSL user name, password and default card
//   comment, which the uploads and the panel send; it sits in the eQSL tab
//   of the external-services window and can also be shown on its own.
// - TForm26 "Panel de eQSL": downloads the station's inbox or outbox as an
//   ADIF file, lists the cards, shows one card's picture and marks the log
//   book's contacts whose cards arrived. Requests run on worker threads;
//   the watchdog Timer1 (20 s, 120 s once the outbox was asked for) ends
//   one that takes too long.
// - TForm27 "Ver eQSL": one card's picture, which can be saved as PNG.
// All three live from start-up to exit.
#pragma once

#include "logcore/log_grid.h"
#include "services/eqsl/card_views.h"
#include "services/service_worker.h"

#include <QDialog>
#include <QImage>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class TStringGridView;
struct HttpsRespuesta;

class TForm25 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm25(QWidget *parent = nullptr);

    QLineEdit *Edit1 = nullptr;          // "Indicativo de Acceso"
    QLineEdit *Edit2 = nullptr;          // "Contraseña"
    QLineEdit *Edit3 = nullptr;          // "Comentario por defecto en eQSL"
    QPushButton *SpeedButton1 = nullptr; // "&Cerrar"
    QPushButton *SpeedButton2 = nullptr; // "&Guardar"

    void FormCreate();
    void SpeedButton1Click();
    void SpeedButton2Click();
};

class TForm26 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm26(QWidget *parent = nullptr);

    QComboBox *ComboBox2 = nullptr; // "Buzón"
    QDateEdit *DateTimePicker1 = nullptr, *DateTimePicker2 = nullptr;
    QLabel *Label2 = nullptr;       // user name of the last request
    QLabel *Label14 = nullptr;      // progress notice
    QPushButton *Button1 = nullptr; // "Marcar Todas las Recibidas"
    TStringGrid StringGrid1;        // the cards
    TStringGridView *StringGrid1View = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *DescargarTarjeta1 = nullptr, *MarcarRecibida1 = nullptr;
    QTimer *Timer1 = nullptr; // watchdog

    void FormCreate();
    void FormShow();
    // The request of the chosen mailbox.
    void Peticion();
    void ComboBox2Change();
    void DateTimePicker1Exit();
    void DateTimePicker1KeyPress();
    void DateTimePicker2KeyPress();
    void StringGrid1DblClick();
    void StringGrid1MouseUp(const QPoint &pos);
    void DescargarTarjeta1Click();
    void MarcarRecibida1Click();
    void Button1Click();
    void Timer1Timer();
    void FormCloseQuery();

    // The pause before asking again for a card page of an overloaded
    // service (tests shorten it).
    int PausaSobrecargaMs = 1000;

    // True while the list came from the inbox.
    bool Entrada() const { return entrada_; }
    // True while a request waits for its reply.
    bool Ocupado() const { return peticion_.Ocupada(); }

  protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  public slots:
    void done(int result) override;

  private:
    // The selected card, or nothing for no row or the empty last row.
    bool TarjetaSeleccionada(QStringList &tarjeta) const;
    void Pedir(const QString &url, std::function<void(const HttpsRespuesta &)> alTerminar,
               qsizetype maximo = 0);
    void Terminar();
    void RespuestaBuzon(const HttpsRespuesta &r);
    void RespuestaFichero(const HttpsRespuesta &r);
    void PedirTarjeta(bool dobleClic);
    void RespuestaTarjeta(const HttpsRespuesta &r, int intentos);
    void RespuestaImagen(const HttpsRespuesta &r);
    // What the watchdog does when a request ended without its answer.
    // Ends the request in force with the error box (the connection message
    // unless another is given).
    void Fallo(const QString &mensaje = QString());
    // Fallo with what a reply that did not arrive whole says.
    void FalloDe(const HttpsRespuesta &r);

    QString url_;
    QString buzonPedido_;
    bool entrada_ = true;
    TPeticionUnica peticion_;
};

class TForm27 : public TVisorTarjeta
{
    Q_OBJECT
  public:
    explicit TForm27(QWidget *parent = nullptr);

    void PonerImagen(const QImage &imagen);
    void FormShow() override;
};

extern TForm25 *Form25;
extern TForm26 *Form26;
extern TForm27 *Form27;

struct TMarca;

// What marking one received card did to the log, told to the operator;
// a contact marked now also reaches the editor, the confirmed counts and
// the background save.
void MostrarMarcaRecibida(const TMarca &m, QWidget *ventana);
