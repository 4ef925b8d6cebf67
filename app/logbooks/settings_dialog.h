// The log-book settings dialog "Configuración de la Expedición" (TForm4).
// It creates a new log book (name, DME, callsign, operators, contest rules)
// and, for the whole program, holds the open log book's settings: Memo1
// keeps its 101 header lines, Label6 the header file's path, the name, DME
// and callsign boxes and the operator list its values. The dialog lives
// from start-up to exit; only the log-book window's "C&rear nuevo log"
// shows it.
//
// The creation form shares its boxes with the open log book's settings, so
// preparing a new log book remembers them and a cancelled creation puts
// them back: other windows never see the emptied form, and the header path
// in Label6 only ever changes to a header that was written.
#pragma once

#include "logbooks/contest_definition.h"
#include "logbooks/log_header.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

class TForm4 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm4(QWidget *parent = nullptr);
    ~TForm4() override;

    // --- Public fields (0 or 1) ---
    int habi = 0;      // the open log book is a complete contest
    int operador = 0;  // header line 22 is "1"
    int banda = 0;     // header line 23 is "1"
    int distritos = 0; // header line 24 is "1"
    int limpio = 0;    // 1 once a log book has been opened
    int importar = 0;  // a contest definition was imported into the dialog

    // --- Controls ---
    QLineEdit *Edit1 = nullptr;          // name (upper case), also the file name
    QLineEdit *Edit2 = nullptr;          // DME, at most 5 characters
    QLineEdit *Edit3 = nullptr;          // station callsign (upper case)
    QLineEdit *Edit4 = nullptr;          // special multiplier callsign (hidden)
    QLineEdit *Edit5 = nullptr;          // exchange (upper case)
    QListWidget *ListBox1 = nullptr;     // operators, at most 10, sorted
    QPushButton *Button1 = nullptr;      // "+"
    QPushButton *Button2 = nullptr;      // "-"
    QComboBox *ComboBox1 = nullptr;      // contest "No" / "Si"
    QComboBox *ComboBox2 = nullptr;      // "Puntos EA" 0-3
    QComboBox *ComboBox3 = nullptr;      // "Puntos DX" 0-3
    QComboBox *ComboBox4 = nullptr;      // "Multip. DX" 0-4
    QComboBox *ComboBox5 = nullptr;      // "Mu.Matrícula" 0-3
    QComboBox *ComboBox6 = nullptr;      // special callsign points 0-3 (hidden)
    QComboBox *ComboBox7 = nullptr;      // "Multip. EA" 0-3
    QCheckBox *CheckBox1 = nullptr;      // "Multi-Operador"
    QCheckBox *CheckBox2 = nullptr;      // "Multi-Banda"
    QCheckBox *CheckBox3 = nullptr;      // "Multi-Distritos"
    QCheckBox *CheckBox4 = nullptr;      // "Multi-Distritos EA"
    QCheckBox *CheckBox5 = nullptr;      // "Numeral"
    QPushButton *SpeedButton1 = nullptr; // "C&rear"
    QPushButton *SpeedButton2 = nullptr; // "&Cancelar"
    QPushButton *SpeedButton4 = nullptr; // "Importar Concurso"
    QPushButton *SpeedButton5 = nullptr; // "Exportar Concurso"
    // The open log book's header lines and the header file's full path
    // ("---" while none is open). Whoever changes Memo1 saves it with
    // GuardarCabecera().
    QStringList Memo1;
    QLabel *Label6 = nullptr;

    // --- Handlers ---
    void FormCreate();
    void FormShow();
    void ComboBox1Change();
    void CheckBox4Click();
    void CheckBox5Click();
    void Button1Click();
    void Button2Click();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // "Importar Concurso": a contest definition file into the contest
    // controls and the main window's band and mode lists.
    void SpeedButton4Click();
    // "Exportar Concurso": starts the export wizard (the bands step).
    void SpeedButton5Click();
    // The reset of the contest controls after an unreadable definition.
    void incompatible();

    // An interpreted definition applied to the dialog and the main window.
    void AplicarImportacion(const ConcursoImportado &c);
    // The wizard's read-back of the definition file it has just written.
    void AplicarDefinicionEscrita(const QStringList &lineas);
    // The definition the wizard writes from the dialog's contest controls
    // (bands and modes are the wizard's own).
    DefinicionCso DefinicionDelFormulario() const;

    // Is the header in Memo1 a complete contest.
    bool ConcursoCompleto() const;

    // The open log book's header path (empty while none is open).
    QString RutaCabecera() const;
    // Writes Memo1 to the open header file in one atomic step. Refuses (false
    // with *error) while no log book is open, so the lines never land in a
    // file that is not a log book's header.
    bool GuardarCabecera(QString *error = nullptr);

    // The log-book window's "C&rear nuevo log": remembers the open log
    // book's boxes (restored when the creation is cancelled), then empties
    // the name, DME and callsign and sets limpio to 0.
    void PrepararNuevo();
    // An open: the header lines and path, and the reading rules applied to
    // the boxes, selectors and fields.
    void AplicarCabecera(const QStringList &lines, const AjustesCabecera &ajustes, const QString &ruta);

    // The input box of the "+" button. Tests answer it through a hook
    // (nullopt: cancelled); without one a headless run always cancels.
    using InputHook = std::function<std::optional<QString>(const QString &titulo, const QString &texto)>;
    static void SetInputHookForTests(InputHook hook);

  protected:
    void showEvent(QShowEvent *event) override;

  public slots:
    void reject() override;

  private:
    struct EstadoFormulario;
    EstadoFormulario Capturar() const;
    void Restaurar(const EstadoFormulario &e);
    DatosLibroNuevo DatosDelFormulario() const;
    bool ComprobarAntesDeCrear();
    // False, with the field and its characters named and the box marked,
    // when a text would not fit the Windows-1252 files of the log book.
    bool CamposGuardables();
    void AplicarCreacion(const DatosLibroNuevo &d, const QStringList &lines, const QString &ruta);

    std::unique_ptr<EstadoFormulario> guardado_;
};

// The one settings dialog of the process (null before it is created).
extern TForm4 *Form4;

// Keeps the main window's contest score table with the open log book: the
// table goes into the header lines the program holds for it, and the
// header file is written in one step. False with *error while no log book
// is open or when the file cannot be written.
bool GuardarTablaConcursoLibro(QString *error = nullptr);
