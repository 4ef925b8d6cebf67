// Creating a log book in the settings dialog, started from the log-book
// window's "C&rear nuevo log", and the dialog's own controls.
#include "fake_host.h"
#include "other_program_hold.h"

#include "mainwindow/status_bar.h"

#include "logbooks/log_paths.h"
#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/settings_store.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QValidator>

#include <cerrno>
#include <deque>

namespace
{

// Answers the operator input box with the given texts, in order; an empty
// optional cancels.
class InputAnswers
{
  public:
    // The hook keeps a pointer to this object, so the object has to live as long as the clicks
    // that ask; the destructor takes the hook out. Once the answers run out, each further question
    // is cancelled. The title and prompt are noted before that check, so the size of titles counts
    // the questions asked, answered or not.
    explicit InputAnswers(std::deque<std::optional<QString>> answers) : answers_(std::move(answers))
    {
        TForm4::SetInputHookForTests([this](const QString &title, const QString &prompt) {
            titles.append(title + "|" + prompt);
            if (answers_.empty())
                return std::optional<QString>();
            auto a = answers_.front();
            answers_.pop_front();
            return a;
        });
    }
    ~InputAnswers() { TForm4::SetInputHookForTests(nullptr); }
    QStringList titles;

  private:
    std::deque<std::optional<QString>> answers_;
};

QStringList Items(const QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}

// Adds to the shared fixture the steps an operator takes to create a log book. StartNew only fills
// the form in; each test then sets what it needs and presses SpeedButton1 itself, usually with a
// DialogRecorder in place to answer and keep the dialogs.
struct CreateLogBook : LogBookFixture {
    // "C&rear nuevo log" in the log-book window, then the form filled in.
    void StartNew(const QString &name, const QString &dme, const QString &call, QStringList operators)
    {
        form19->show();
        form19->SpeedButton3Click();
        // A failed ASSERT here leaves StartNew only; the calling test goes on.
        ASSERT_TRUE(form4->isVisible());
        form4->Edit1->setText(name);
        form4->Edit2->setText(dme);
        form4->Edit3->setText(call);
        std::deque<std::optional<QString>> answers(operators.begin(), operators.end());
        // Lives until StartNew returns, with one answer for each click below, so an empty operator
        // list makes no click and leaves the list empty.
        InputAnswers input(answers);
        for (int i = 0; i < operators.size(); ++i)
            form4->Button1Click();
    }
    void SetContest(bool on) { form4->ComboBox1->setCurrentText(on ? "Si" : "No"); }
    QStringList HeaderOnDisk(const QString &name)
    {
        QStringList lines;
        EXPECT_TRUE(LeerCabecera(logs(name + ".lbh"), &lines));
        return lines;
    }
    void TearDown() override
    {
        form4->hide();
        form19->hide();
    }
};

} // namespace

TEST_F(CreateLogBook, NewLogBookMatchesTheGoldenHeaderAndBecomesTheOpenOne)
{
    // The first operator is given in lower case and out of order on purpose: the host must end up
    // with EA4ABC before EA4XYZ, both in capitals.
    StartNew("PRUEBA", "28079", "EA4ABC", {"ea4xyz", "EA4ABC"});
    orv::DialogRecorder rec(orv::BtnYes);
    form4->SpeedButton1Click();
    EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();

    const QByteArray golden = orvtest::ReadAll(orvtest::SourceDir() + "/tests/logbooks/golden/PRUEBA.lbh");
    // Without this, a golden file that could not be read might match a header that is just as
    // empty.
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(orvtest::ReadAll(logs("PRUEBA.lbh")), golden);
    const QByteArray lbk = orvtest::ReadAll(logs("PRUEBA.lbk"));
    EXPECT_EQ(lbk.count("\r\n"), 93);
    EXPECT_TRUE(lbk.startsWith("30\r\n2\r\n29\r\n"));
    const QList<GridRow> rows = fakelbk::Decode(logs("PRUEBA.lbk"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0], TitulosLog());
    // The second row is the entry row, with its 30 cells empty.
    EXPECT_EQ(rows[1], GridRow(30));
    EXPECT_EQ(host.vacios, QStringList{logs("PRUEBA.lbk")});

    // The new log book is the open one, everywhere.
    EXPECT_EQ(form4->Label6->text(), logs("PRUEBA.lbh"));
    EXPECT_EQ(form4->Memo1.size(), 101);
    EXPECT_EQ(host.archivo, logs("PRUEBA.lbk"));
    EXPECT_EQ(host.etqNombre, "PRUEBA");
    EXPECT_EQ(host.etqIndicativo, "EA4ABC");
    EXPECT_EQ(host.etqDme, "DME: 28079");
    EXPECT_EQ(host.operadores, (QStringList{"EA4ABC", "EA4XYZ"}));
    EXPECT_EQ(host.titulo, QString("Orv Desktop 64") + GetAppVersion() + " (Beta) Pendral [PRUEBA]");
    EXPECT_EQ(host.bandas, BandasEstandar());
    EXPECT_EQ(host.banda, "40M");
    EXPECT_EQ(host.modos, ModosEstandar());
    EXPECT_EQ(host.modo, "SSB");
    // A book without contacts starts counting at 1.
    EXPECT_EQ(host.campos.progresivo, 1);
    EXPECT_EQ(host.campos.intercambio, "");
    EXPECT_FALSE(host.intercambioActivo);
    EXPECT_FALSE(host.panelConcurso);
    EXPECT_TRUE(host.panelEntrada);
    EXPECT_EQ(host.frecuencia, "");
    EXPECT_EQ(host.textoPuntos, "PUNTOS: 000");
    // At least once is enough: how often the host is told is not part of what is checked.
    EXPECT_GE(host.borrados, 1);
    EXPECT_GE(host.cargado, 1);
    for (MenuLibro m : {MenuLibro::ProcesarLog, MenuLibro::ModosDigitales, MenuLibro::PromocionRadio,
                        MenuLibro::PermitirApi, MenuLibro::Sincronizar, MenuLibro::Master})
        EXPECT_TRUE(host.activo[m]) << int(m);
    // The one entry here that stays off, because it belongs to contests; the contest test below
    // finds it enabled.
    EXPECT_FALSE(host.activo[MenuLibro::RecalcularPuntos]);
    EXPECT_EQ(host.tabla.at(8, 1), "0");
    EXPECT_EQ(host.tabla.at(0, 0), "B");
    EXPECT_EQ(host.apiActivada, 0); // QSOExterno is not set

    // Both windows closed: the log-book window with "OK".
    EXPECT_FALSE(form4->isVisible());
    EXPECT_FALSE(form19->isVisible());
    EXPECT_EQ(form19->result(), QDialog::Accepted);
    // The header path is the one later rewrites use.
    form4->Memo1[26] = "20M";
    // No path is passed, so the changed line can reach PRUEBA.lbh only through the path the dialog
    // kept when it created the book.
    ASSERT_TRUE(form4->GuardarCabecera());
    EXPECT_EQ(HeaderOnDisk("PRUEBA")[26], "20M");
}

TEST_F(CreateLogBook, ChecksRunInOrderAndRefuseWithNothingWritten)
{
    // Each row is one attempt. created stands for two results at once, the header on disk and the
    // dialog closed, and an empty firstMessage means that no dialog may appear at all. Some checks
    // refuse whatever the answer is, such as the name "AB" answered with Yes; others ask, so that
    // "EA4" as callsign stops with No and creates LOG2 with Yes. In "łódź" only ł and ź are
    // reported, since ó exists in Windows-1252.
    struct Case {
        const char *what;
        QString name, dme, call;
        QStringList ops;
        bool contest;
        QString exchange;
        int answer; // to every question
        bool created;
        QString firstMessage; // start of the first dialog text
    };
    // clang-format off
    const Case cases[] = {
        {"name of 2", "AB", "1", "EA4ABC", {"EA4XYZ"}, false, "", orv::BtnYes, false, "Tienes que darle un nombre"},
        {"name of 3", "ABC", "1", "EA4ABC", {"EA4XYZ"}, false, "", orv::BtnYes, true, ""},
        {"name with a folder", "../FUERA", "1", "EA4ABC", {"EA4XYZ"}, false, "", orv::BtnYes, false, "El nombre del log no puede contener «/»"},
        {"name with a dot first", ".OCULTO", "1", "EA4ABC", {"EA4XYZ"}, false, "", orv::BtnYes, false, "El nombre del log no puede empezar"},
        {"short callsign, No", "LOG1", "1", "EA4", {"EA4XYZ"}, false, "", orv::BtnNo, false, "No has escrito un indicativo correcto."},
        {"short callsign, Yes", "LOG2", "1", "EA4", {"EA4XYZ"}, false, "", orv::BtnYes, true, "No has escrito un indicativo correcto."},
        {"contest without exchange", "LOG3", "1", "EA4ABC", {"EA4XYZ"}, true, "", orv::BtnYes, false, "No has introducido ningún Intercambio..."},
        {"DME not a number, No", "LOG4", "28O79", "EA4ABC", {"EA4XYZ"}, false, "", orv::BtnNo, false, "No has escrito un Municipio (DME) correcto."},
        {"empty DME, Yes", "LOG5", "", "EA4ABC", {"EA4XYZ"}, false, "", orv::BtnYes, true, "No has escrito un Municipio (DME) correcto."},
        {"no operators, No", "LOG6", "1", "EA4ABC", {}, false, "", orv::BtnNo, false, "No has añadido operadores.\n ¿Quieres continuar guardando sin ellos?"},
        // What Windows-1252 cannot hold is refused by field and characters
        // before any other check; it used to be stored as "?".
        {"name out of the code page", "łódź", "1", "EA4ABC", {"EA4XYZ"}, false, "", orv::BtnYes, false, "El campo Nombre tiene caracteres que el log no puede guardar: ł ź. Cámbialos y vuelve a crear el log; no se ha creado."},
        {"callsign out of the code page", "LOG8", "1", "SP9ŁAB", {"EA4XYZ"}, false, "", orv::BtnYes, false, "El campo Indicativo tiene caracteres que el log no puede guardar: Ł."},
        {"operator out of the code page", "LOG9", "1", "EA4ABC", {"ŁUKASZ"}, false, "", orv::BtnYes, false, "El campo Operadores tiene caracteres que el log no puede guardar: Ł."},
        {"exchange out of the code page", "LOG10", "1", "EA4ABC", {"EA4XYZ"}, true, "Ж", orv::BtnYes, false, "El campo Intercambio tiene caracteres que el log no puede guardar: Ж."},
        {"contest with exchange", "LOG7", "1", "EA4ABC", {"EA4XYZ"}, true, "M", orv::BtnYes, true, ""},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        StartNew(c.name, c.dme, c.call, c.ops);
        // Contest and exchange are set after StartNew because opening the form for a new log book
        // puts them back to "No" and empty.
        SetContest(c.contest);
        form4->Edit5->setText(c.exchange);
        // A new recorder for each row, so requests[0] is the first dialog of this row and not one
        // left from the row before.
        orv::DialogRecorder rec(c.answer);
        form4->SpeedButton1Click();
        EXPECT_EQ(QFile::exists(logs(c.name + ".lbh")), c.created);
        // A refusal leaves the form open with what was typed, so that it can be corrected.
        EXPECT_EQ(form4->isVisible(), !c.created);
        if (c.firstMessage.isEmpty()) {
            EXPECT_TRUE(rec.requests.isEmpty()) << rec.texts().join('\n').toStdString();
        } else {
            // Guards the index below. As an ASSERT in the test body it ends the whole test, not
            // just this row.
            ASSERT_FALSE(rec.requests.isEmpty()) << "no dialog";
            EXPECT_TRUE(rec.requests[0].text.startsWith(c.firstMessage))
                << rec.requests[0].text.toStdString();
        }
        // Closes the form a refusal left open, so the next row starts again from the log-book
        // window.
        form4->reject();
    }
    // "../FUERA" joined to the logs folder would land one level up, in the home folder, so that is
    // where a stray file is looked for.
    EXPECT_FALSE(QFile::exists(home.file("FUERA.lbh")));
    EXPECT_FALSE(QFile::exists(home.file("FUERA.lbk")));
    // Nothing was written under the names either.
    for (const QString &f : QDir(logs(QString())).entryList(QDir::Files))
        EXPECT_FALSE(f.contains(QChar(u'ł')) || f.contains('?') || f.startsWith("LOG8")) << f.toStdString();
}

// "Municipio" asks for the DME number and takes digits only, up to five.
TEST_F(CreateLogBook, MunicipioTakesTheDmeNumberInDigits)
{
    // The validator is asked directly because QLineEdit applies it to typing and not to setText.
    // That is also how the LOG4 row above can put "28O79", with a letter O, in the field.
    const QValidator *v = form4->Edit2->validator();
    ASSERT_NE(v, nullptr);
    const struct {
        const char *texto;
        // An empty field is Acceptable here; it is the creation that asks about it, as in the LOG5
        // row.
        QValidator::State estado;
    } casos[] = {{"28079", QValidator::Acceptable}, {"", QValidator::Acceptable},
                 {"28O79", QValidator::Invalid},    {"DME", QValidator::Invalid},
                 {"-1", QValidator::Invalid},       {"2807", QValidator::Acceptable}};
    for (const auto &c : casos) {
        // validate takes the text and the cursor position by non-const reference, so each case
        // needs variables of its own.
        QString t = QString::fromUtf8(c.texto);
        int pos = 0;
        EXPECT_EQ(v->validate(t, pos), c.estado) << c.texto;
    }
    // The limit of five comes from the field's own length and not from the validator cases above.
    EXPECT_EQ(form4->Edit2->maxLength(), 5);
    bool etiqueta = false;
    for (const QLabel *l : form4->findChildren<QLabel *>())
        etiqueta = etiqueta || l->text() == "Municipio (número DME)";
    EXPECT_TRUE(etiqueta);
}

TEST_F(CreateLogBook, ExistingNameAsksAndYesReplacesBothFiles)
{
    // One contact in the old book, so its contact file has three rows: titles, EA1AAA and the
    // entry row.
    WriteBook("VIEJO", CabeceraVacia(), fakelbk::LogWith({{"00001", "EA1AAA", "20M", "SSB", "", ""}}));
    const QByteArray oldHeader = orvtest::ReadAll(logs("VIEJO.lbh"));
    StartNew("VIEJO", "1", "EA4ABC", {"EA4XYZ"});
    {
        // The inner block ends this recorder before the one that answers Yes is made.
        orv::DialogRecorder no(orv::BtnNo);
        form4->SpeedButton1Click();
        ASSERT_EQ(no.requests.size(), 1);
        EXPECT_TRUE(no.requests[0].text.startsWith("Ya existe un Log con este nombre y se eliminará."));
    }
    EXPECT_EQ(orvtest::ReadAll(logs("VIEJO.lbh")), oldHeader);
    orv::DialogRecorder yes(orv::BtnYes);
    // The form stayed open after the No with its fields untouched, so the same button is simply
    // pressed again.
    form4->SpeedButton1Click();
    EXPECT_EQ(HeaderOnDisk("VIEJO")[2], "EA4ABC");
    // Two rows, titles and entry row: the old contact is gone and not carried over into the new
    // book.
    EXPECT_EQ(fakelbk::Decode(logs("VIEJO.lbk")).size(), 2);
}

// A book another program of the folder holds is not replaced, and no book
// is created that no lock can guard: the creation is refused before
// anything is asked or written (it used to rewrite the held book's header,
// station and operators, and only then say it could not create it).
TEST_F(CreateLogBook, ABookThatCannotBeHeldHereIsNotCreated)
{
    WriteBook("DIARIO", BookHeader("DIARIO", "EA4KO", {"EA4KO"}),
              fakelbk::LogWith({{"00001", "EA2B", "40M", "CW", "EA4KO", "7.020"}}));
    // Both files are read before the attempts and compared byte for byte at the end, since the
    // header used to be the part that was overwritten.
    const QByteArray lbh = orvtest::ReadAll(logs("DIARIO.lbh")), lbk = orvtest::ReadAll(logs("DIARIO.lbk"));
    // The first case is a book that exists and is held elsewhere. The second is a new name with
    // locking itself failing, so nobody holds it and it still must not be created.
    const struct {
        const char *nombre, *dicho;
        bool sinCandados;
    } casos[] = {
        {"DIARIO", "El log DIARIO está abierto en otro OrvDesktop que usa esta misma carpeta.", false},
        {"NUEVO", "No se puede reservar el log NUEVO para este programa", true},
    };
    // Holds the book until the test ends, so DIARIO stays taken during both cases. The check below
    // makes sure the hold was really obtained; otherwise the first case would prove nothing.
    orvtest::OtroProgramaConElLibro otro(logs("DIARIO.lbk"));
    ASSERT_TRUE(otro.Tiene());
    // A marker value: if it is still there after each refusal, the host was not switched to
    // another book.
    host.archivo = "previous.lbk";
    for (const auto &c : casos) {
        SCOPED_TRACE(c.nombre);
        StartNew(QLatin1String(c.nombre), "1", "EA4ABC", {"EA4XYZ"});
        // ENOLCK is the system's error for no locks being available. The failure is put in just
        // before the creation and removed right after it, so the first case runs with working
        // locks.
        if (c.sinCandados)
            SetFalloBloqueoForTests([](const QString &) { return ENOLCK; });
        orv::DialogRecorder rec(orv::BtnYes);
        form4->SpeedButton1Click();
        SetFalloBloqueoForTests(nullptr);
        // Exactly one dialog, the refusal. DIARIO exists already, so a second one would be the
        // question about replacing it, which the recorder would answer with Yes.
        ASSERT_EQ(rec.requests.size(), 1) << rec.texts().join('|').toStdString();
        EXPECT_TRUE(rec.requests[0].text.startsWith(QStringLiteral("No se ha podido crear el log: ") +
                                                    QString::fromUtf8(c.dicho)))
            << rec.requests[0].text.toStdString();
        EXPECT_TRUE(form4->isVisible());
        EXPECT_EQ(host.archivo, "previous.lbk");
        form4->reject();
    }
    EXPECT_EQ(orvtest::ReadAll(logs("DIARIO.lbh")), lbh);
    EXPECT_EQ(orvtest::ReadAll(logs("DIARIO.lbk")), lbk);
    EXPECT_FALSE(QFile::exists(logs("NUEVO.lbh")));
    EXPECT_FALSE(QFile::exists(logs("NUEVO.lbk")));
}

TEST_F(CreateLogBook, ContestWithSerialNumbersAndSwitchedBackValues)
{
    StartNew("CONCURSO", "28079", "EA4ABC", {"EA4XYZ"});
    SetContest(true);
    EXPECT_TRUE(form4->ComboBox2->isEnabled());
    EXPECT_TRUE(form4->SpeedButton5->isEnabled());
    // The contest alone does not enable ComboBox7; it also needs CheckBox4, which is ticked
    // further down.
    EXPECT_FALSE(form4->ComboBox7->isEnabled());
    // Typed first so that there is something to clear: CheckBox5 empties and disables the
    // exchange, and the header then stores "numeral" in its place.
    form4->Edit5->setText("M");
    form4->CheckBox5->setChecked(true);
    // setChecked changes the state without the clicked signal, so the click handler is called by
    // hand.
    form4->CheckBox5Click();
    EXPECT_EQ(form4->Edit5->text(), "");
    EXPECT_FALSE(form4->Edit5->isEnabled());
    form4->ComboBox2->setCurrentText("3");
    form4->ComboBox4->setCurrentText("4");
    form4->CheckBox1->setChecked(true);
    form4->CheckBox4->setChecked(true);
    form4->CheckBox4Click();
    EXPECT_TRUE(form4->ComboBox7->isEnabled());
    form4->ComboBox7->setCurrentText("2");

    orv::DialogRecorder rec(orv::BtnYes);
    form4->SpeedButton1Click();
    QStringList l = HeaderOnDisk("CONCURSO");
    EXPECT_EQ(l[14], "Si");
    EXPECT_EQ(l[15], "3");
    EXPECT_EQ(l[17], "4");
    EXPECT_EQ(l[20], "numeral");
    EXPECT_EQ(l[22], "1");
    EXPECT_EQ(l[90], "1");
    EXPECT_EQ(l[91], "2");
    // The host receives the same settings as the disk: the word that replaces the exchange, the 3
    // of ComboBox2 and the 2 of ComboBox7.
    EXPECT_EQ(host.campos.intercambio, "numeral");
    EXPECT_EQ(host.campos.puntosea, "3");
    EXPECT_EQ(host.campos.multiea, "2");
    EXPECT_EQ(host.campos.multioperador, 1);
    EXPECT_EQ(host.campos.distritosea, 1);
    EXPECT_TRUE(host.intercambioActivo);
    EXPECT_TRUE(host.panelConcurso);
    EXPECT_TRUE(host.activo[MenuLibro::RecalcularPuntos]);

    // Switched on and off again before creating: the values chosen meanwhile
    // are kept although the controls are disabled.
    StartNew("OTRO", "28079", "EA4ABC", {"EA4XYZ"});
    SetContest(true);
    form4->ComboBox3->setCurrentText("2");
    form4->CheckBox2->setChecked(true);
    // Must come after the two choices, because the point is that switching the contest off
    // disables the controls without resetting them.
    SetContest(false);
    EXPECT_FALSE(form4->ComboBox3->isEnabled());
    form4->SpeedButton1Click();
    l = HeaderOnDisk("OTRO");
    EXPECT_EQ(l[14], "No");
    EXPECT_EQ(l[16], "2");
    EXPECT_EQ(l[23], "1");
    EXPECT_EQ(host.campos.puntosdx, "2");
    EXPECT_EQ(host.campos.multibanda, 1);
    // These two follow the "No" and not the values that were kept.
    EXPECT_FALSE(host.intercambioActivo);
    EXPECT_FALSE(host.panelConcurso);
}

TEST_F(CreateLogBook, ImportedContestKeepsItsBandsAndTenModes)
{
    host.bandas = {"40M", "20M"};
    // Two more than the header has room for, to see where the list is cut.
    host.modos = {"M1", "M2", "M3", "M4", "M5", "M6", "M7", "M8", "M9", "M10", "M11", "M12"};
    host.campos.fc = 1.5;
    StartNew("IMPORTADO", "1", "EA4ABC", {"EA4XYZ"});
    SetContest(true);
    form4->Edit5->setText("M");
    // Set after StartNew because opening the form for a new log book puts importar back to 0.
    form4->importar = 1;
    orv::DialogRecorder rec(orv::BtnYes);
    form4->SpeedButton1Click();
    const QStringList l = HeaderOnDisk("IMPORTADO");
    EXPECT_EQ(l.mid(52, 3), (QStringList{"40M", "20M", "--"}));
    EXPECT_EQ(l[83], "M10");
    EXPECT_EQ(l[84], "1.5");
    // An ordinary new book gets BandasEstandar here; the imported one keeps its own two.
    EXPECT_EQ(host.bandas, (QStringList{"40M", "20M"}));
}

TEST_F(CreateLogBook, CancelLeavesTheOpenLogBookSettingsIntact)
{
    QStringList header = CabeceraVacia();
    header[0] = "ABIERTO";
    header[1] = "1";
    header[2] = "EA4OPEN";
    header[3] = "1";
    header[4] = "EA4OP";
    AjustesCabecera a;
    // Fills the settings that AplicarCabecera takes together with the raw lines, so it has to
    // succeed first.
    ASSERT_TRUE(InterpretarCabecera(header, CuentaOperadores::Estricta, &a));
    WriteBook("ABIERTO", header, fakelbk::EmptyLog());
    // Makes ABIERTO the open log book straight in the dialog, without going through the log-book
    // window.
    form4->AplicarCabecera(header, a, logs("ABIERTO.lbh"));

    StartNew("NUEVO", "2", "EA4NEW", {"EA4NOP"});
    // Makes sure the form really showed the new values, or finding the old ones after the cancel
    // would mean little.
    EXPECT_EQ(form4->Edit3->text(), "EA4NEW");
    form4->SpeedButton2Click();

    EXPECT_FALSE(form4->isVisible());
    EXPECT_TRUE(form19->isVisible());
    // The cancel brings back the fields, the operators and the header path, not only the visible
    // text.
    EXPECT_EQ(form4->Label6->text(), logs("ABIERTO.lbh"));
    EXPECT_EQ(form4->Edit1->text(), "ABIERTO");
    EXPECT_EQ(form4->Edit3->text(), "EA4OPEN");
    EXPECT_EQ(Items(form4->ListBox1), QStringList{"EA4OP"});
    EXPECT_EQ(form4->limpio, 1);
    EXPECT_FALSE(QFile::exists(logs("NUEVO.lbh")));
    // A later rewrite of the header still goes to the open log book.
    form4->Memo1[26] = "15M";
    ASSERT_TRUE(form4->GuardarCabecera());
    EXPECT_EQ(HeaderOnDisk("ABIERTO")[26], "15M");
    // "---" is what Label6 shows while no log book is open; a save that took it for a path would
    // leave a file with that name.
    EXPECT_FALSE(QFile::exists(home.file("---")));
}

TEST_F(CreateLogBook, FailedHeaderWriteChangesNothing)
{
    host.archivo = "previous.lbk";
    StartNew("FALLO", "1", "EA4ABC", {"EA4XYZ"});
    // Only the header's write fails. The contact file could still be written, so an empty
    // host.vacios below shows that the failed header stops the creation before the host is asked
    // for one.
    orv::SetAtomicWriteFaultForTests([](const QString &p) { return p.endsWith("FALLO.lbh"); });
    orv::DialogRecorder rec(orv::BtnYes);
    form4->SpeedButton1Click();
    orv::SetAtomicWriteFaultForTests(nullptr);

    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_TRUE(rec.requests[0].text.startsWith("No se ha podido crear el log"));
    EXPECT_TRUE(form4->isVisible());
    EXPECT_FALSE(QFile::exists(logs("FALLO.lbh")));
    EXPECT_TRUE(host.vacios.isEmpty());
    EXPECT_EQ(host.archivo, "previous.lbk");
    EXPECT_EQ(host.borrados, 0);
    EXPECT_EQ(form4->Label6->text(), "---");
    // With no header path to write to, the save returns false instead of choosing a file.
    EXPECT_FALSE(form4->GuardarCabecera()); // still no log book open
}

TEST_F(CreateLogBook, ApiStartsWhenTheSettingAsksForItAndReportsAFailure)
{
    // Stored before the form is used, because the creation of the log book is what looks at the
    // setting.
    grabakey(QString(), "QSOExterno", "TRUE");
    StartNew("CONAPI", "1", "EA4ABC", {"EA4XYZ"});
    orv::DialogRecorder rec(orv::BtnYes);
    form4->SpeedButton1Click();
    EXPECT_EQ(host.apiActivada, 1);
    EXPECT_EQ(host.paneles[5], "API: ON");
    EXPECT_TRUE(host.marcado[MenuLibro::PermitirApi]);
    ASSERT_EQ(host.bandejas.size(), 1);
    EXPECT_EQ(
        host.bandejas[0],
        "1|OrvDesktop (conexiones)|API activado, ahora puede recibir datos desde un software externo...");
    EXPECT_TRUE(form19->Timer1->isActive());
    // The timer's handler is called directly to avoid the wait; it stops the timer and hides the
    // tray icon that announced the start.
    form19->Timer1Timer();
    EXPECT_FALSE(form19->Timer1->isActive());
    EXPECT_FALSE(form19->TrayIcon1->isVisible());

    // From here on the start fails. It still counts as an attempt, and the host must then be
    // switched off again, with the panel and the menu mark showing it.
    host.apiFalla = true;
    StartNew("CONAPI2", "1", "EA4ABC", {"EA4XYZ"});
    form4->SpeedButton1Click();
    EXPECT_TRUE(rec.texts().last().startsWith("No se puede activar el sistema API"));
    EXPECT_EQ(host.apiDesactivada, 1);
    EXPECT_EQ(host.paneles[5], "API: OFF");
    EXPECT_FALSE(host.marcado[MenuLibro::PermitirApi]);
    EXPECT_TRUE(QFile::exists(logs("CONAPI2.lbh"))); // the log book is created all the same

    // Only the exact text "TRUE" starts it.
    grabakey(QString(), "QSOExterno", "true");
    StartNew("SINAPI", "1", "EA4ABC", {"EA4XYZ"});
    form4->SpeedButton1Click();
    // Still 2, one attempt for CONAPI and one for CONAPI2: "true" in lower case adds none.
    EXPECT_EQ(host.apiActivada, 2);
}

TEST_F(CreateLogBook, OperatorListAddsLongAnswersUpperCaseSortedUpToTen)
{
    StartNew("OPS", "1", "EA4ABC", {});
    {
        // Four clicks, two additions: "ABC" is too short, the nullopt is a cancel, and the other
        // two are stored in capitals and sorted, so EA4BBB comes before ZZ9ZZ although it was
        // typed last.
        InputAnswers input({QString("zz9zz"), QString("ABC"), std::nullopt, QString("ea4bbb")});
        for (int i = 0; i < 4; ++i)
            form4->Button1Click();
        EXPECT_EQ(input.titles[0], "Añadir Operador|Escribe su indicativo o nombre");
    }
    EXPECT_EQ(Items(form4->ListBox1), (QStringList{"EA4BBB", "ZZ9ZZ"}));
    {
        std::deque<std::optional<QString>> many;
        for (int i = 0; i < 12; ++i)
            many.push_back(QString("OPER%1").arg(i, 2, 10, QChar('0')));
        // Twelve answers, OPER00 to OPER11, for a list that already has two names. The first eight
        // fill it to ten, and the last four clicks do not even open the box.
        InputAnswers input(many);
        for (int i = 0; i < 12; ++i)
            form4->Button1Click();
        EXPECT_EQ(input.titles.size(), 8); // asked only while fewer than ten
    }
    EXPECT_EQ(form4->ListBox1->count(), 10);

    // Row 0 is EA4BBB, which sorts before the OPER names and ZZ9ZZ.
    form4->ListBox1->setCurrentRow(0);
    {
        orv::DialogRecorder no(orv::BtnNo);
        form4->Button2Click();
        ASSERT_EQ(no.requests.size(), 1);
        EXPECT_EQ(no.requests[0].text, "¿De verdad quieres borrar a EA4BBB de la lista?");
    }
    EXPECT_EQ(form4->ListBox1->count(), 10);
    orv::DialogRecorder yes(orv::BtnYes);
    // The row is still selected after the No, so the same name is asked about again and this time
    // removed.
    form4->Button2Click();
    EXPECT_EQ(form4->ListBox1->count(), 9);
    EXPECT_FALSE(Items(form4->ListBox1).contains("EA4BBB"));
}

TEST_F(CreateLogBook, ShowForANewLogBookResetsTheForm)
{
    // Every field is given a value other than the one expected later, so that a field the reset
    // forgot would show.
    form4->ComboBox1->setCurrentText("Si");
    form4->ComboBox2->setCurrentText("3");
    form4->CheckBox1->setChecked(true);
    form4->Edit5->setText("X");
    form4->Edit4->setText("EA4SPC");
    form4->ListBox1->addItem("EA4OLD");
    form4->importar = 1;
    form19->SpeedButton3Click();
    EXPECT_EQ(form4->importar, 0);
    EXPECT_EQ(form4->ComboBox1->currentText(), "No");
    EXPECT_EQ(form4->ComboBox2->currentText(), "0");
    EXPECT_FALSE(form4->CheckBox1->isChecked());
    // Disabled again because the contest selector is back to "No".
    EXPECT_FALSE(form4->ComboBox2->isEnabled());
    EXPECT_FALSE(form4->SpeedButton5->isEnabled());
    EXPECT_EQ(form4->Edit5->text(), "");
    EXPECT_EQ(form4->Edit4->text(), "EA4SPC"); // kept, as the special callsign box is
    EXPECT_EQ(form4->ListBox1->count(), 0);
}
