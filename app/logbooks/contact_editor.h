// "Editar Contacto" (TForm5): the operator rewrites one contact of the open
// log book. The main window's edit command loads a row into it (Cargar)
// and shows it modally; "&Guardar" checks the fields, takes the band from
// the frequency, writes the row back, saves the contact file, notes the
// old key for the tombstones, queues an EDITAR for the other stations and
// closes. "Descargar Info" fills the contact-data boxes from the callbooks;
// the Diplomas page keeps the contact's award references and the list of
// awards (awards_list.h).
//
// The rules without a widget are in contact_editor_row.h and
// awards_list.h; the main window, and through it the callbooks, is reached
// through TAnfitrionEditor (contact_editor_host.h).
#pragma once

#include "logbooks/contact_editor_row.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The row being edited (rows as in the log grid), one per program: set by
// the edit command, written by the save.
extern int FilaEditada;

class TForm5 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm5(QWidget *parent = nullptr);
    ~TForm5() override;

    // The edit command's part: the "General" page with the focus in the
    // call box, every control filled from the row, ClaveOriginal and
    // FilaEditada set.
    void Cargar(const TDatosEditor &datos, int fila);
    // The controls as the save reads them (Fecha and Hora as the boxes show
    // them).
    TDatosEditor Valores() const;

    // The handlers, under their VCL names.
    void FormShow();
    void FormHide();
    void SpeedButton1Click(); // "&Cancelar"
    void SpeedButton2Click(); // "&Guardar"
    void SpeedButton4Click(); // "Descargar Info"
    void SpeedButton6Click(); // "&Añadir Referencia"
    void SpeedButton7Click(); // "+Diploma"
    void EditarEntrada1Click();
    void EliminarEntrada1Click();
    void Edit1Change();
    void Edit2Change();
    void Edit3Change();
    void ComboBox1Change();

    // Why the last press of "&Guardar" wrote nothing (the Spanish message
    // the operator was given, or the fields that turned red); empty after a
    // save that wrote the contact.
    const QString &MotivoRechazo() const { return motivoRechazo_; }

    // The key of the row when the edit command loaded it.
    QString ClaveOriginal;

    QTabWidget *PageControl1 = nullptr;
    // General.
    QLineEdit *Edit1 = nullptr;     // "Distintivo"
    QLineEdit *MaskEdit1 = nullptr; // "UTC:"
    QLineEdit *MaskEdit2 = nullptr; // "Fecha:"
    QComboBox *ComboBox1 = nullptr; // "Banda"
    QComboBox *ComboBox2 = nullptr; // "Modo"
    QLineEdit *Edit3 = nullptr;     // "RST Enviado"
    QLineEdit *Edit2 = nullptr;     // "RST Recibido"
    QLineEdit *Edit4 = nullptr;     // "Operador"
    QLineEdit *Edit14 = nullptr;    // "Frecuencia"
    // QSL.
    QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr, *CheckBox4 = nullptr;
    QComboBox *ComboBox3 = nullptr; // "Modo:"
    // Datos de contacto.
    QLineEdit *Edit5 = nullptr, *Edit6 = nullptr, *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr,
              *Edit10 = nullptr, *Edit11 = nullptr, *Edit12 = nullptr;
    QPushButton *SpeedButton4 = nullptr;
    // Comentarios.
    QPlainTextEdit *Memo3 = nullptr;
    // Diplomas.
    QListWidget *ListBox1 = nullptr;
    QComboBox *ComboBox4 = nullptr;
    QLineEdit *Edit13 = nullptr;
    QPushButton *SpeedButton6 = nullptr, *SpeedButton7 = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *EditarEntrada1 = nullptr, *EliminarEntrada1 = nullptr;
    // "&Cancelar" and "&Guardar".
    QPushButton *SpeedButton1 = nullptr, *SpeedButton2 = nullptr;

    // The text prompts ("Nuevo Diploma", "Editar Entrada"): tests answer
    // them; std::nullopt stands for Cancel, which keeps the initial text.
    using InputHook = std::function<std::optional<QString>(const QString &titulo, const QString &texto,
                                                           const QString &inicial)>;
    static void SetInputHookForTests(InputHook hook);

  protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void Construir();
    QWidget *PaginaGeneral();
    QWidget *PaginaQsl();
    QWidget *PaginaDatos();
    QWidget *PaginaComentarios();
    QWidget *PaginaDiplomas();
    void Conectar();
    // One refusal of the save: the message (shown when `mostrar`) kept as
    // the reason, the editor state back to 0.
    void Rechazar(const QString &motivo, bool mostrar);
    QString Pregunta(const QString &titulo, const QString &texto, const QString &inicial);

    QString motivoRechazo_;
    // The awards file could not be read when the editor was shown: a new
    // award would replace it with this one name alone, so none is taken.
    bool diplomasIlegibles_ = false;
    bool consultando_ = false;
    bool cargando_ = false;
};

extern TForm5 *Form5;
