// Closing the main window: settings and the open log book saved first, the
// question, then the services closed in order.
#include "other_program_hold.h"
#include "other_program_writing.h"
#include "shell_fixture.h"

#include "logcore/book_lock.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/placeholders.h"
#include "platform/atomic_file.h"
#include "platform/write_lock.h"
#include "stationlink/receive_pipeline.h"

#include <QAction>
#include <QDir>

namespace
{

// Matched against the dialog's exact text. The style test also uses it to tell this question from
// the one asked before it.
const QString kPregunta = QStringLiteral("De verdad quieres salir?");

} // namespace

class CierreTest : public ProgramaTest
{
  protected:
    QString libro;

    // Needs Arrancar() first, because it writes straight into Form1's grid. No book is read: row 0
    // keeps the headings, row 1 is the only contact and row 2 carries the ">>" mark. The file does
    // not exist until a close saves it.
    void AbrirLibroConUnContacto()
    {
        QDir(home.path()).mkpath("logs");
        libro = home.file("logs/prueba.lbk");
        Form1->ArchivoLogActual = libro;
        TStringGrid &g = Form1->StringGrid1;
        g.SetRowCount(3);
        g.SetCell(kColNumeral, 1, "00001");
        g.SetCell(kColDistintivo, 1, "EA3XYZ");
        g.SetCell(kColFrecuencia, 1, "7.042");
        g.SetCell(kColNumeral, 2, ">>");
    }
};

TEST_F(CierreTest, NoKeepsRunningWithBookAndGeometrySavedThenYesClosesInOrder)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    AbrirLibroConUnContacto();
    Form1->move(40, 50);
    Form1->resize(1400, 760);
    serv.token = "TOKEN-CLUB";
    // Drops the calls recorded during start-up, so that the lists compared below hold only what
    // closing did.
    serv.llamadas.clear();

    rec.answer = orv::BtnNo;
    // Answered No, the close is refused, yet the book and the geometry are on disk afterwards.
    // That is only possible if both are saved before the question is asked.
    Form1->close();
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_EQ(rec.texts(), QStringList{kPregunta});
    const QByteArray guardado = orvtest::ReadAll(libro);
    EXPECT_TRUE(guardado.startsWith("30\r\n3\r\n29\r\n")) << guardado.left(40).toStdString();
    EXPECT_TRUE(guardado.contains("\r\nEA3XYZ\r\n"));
    EXPECT_EQ(Clave("Width"), "1400");
    EXPECT_EQ(Clave("Height"), "760");
    EXPECT_EQ(Clave("Left"), "40");
    EXPECT_EQ(Clave("Top"), "50");
    EXPECT_EQ(Clave("windows"), "0");
    EXPECT_TRUE(serv.llamadas.isEmpty()) << serv.llamadas.join(',').toStdString();

    rec.answer = orv::BtnYes;
    Form1->close();
    EXPECT_FALSE(Form1->isVisible());
    // The whole list is compared, so a missing, extra or swapped call fails. The logout receives
    // the token, and the stored session is deleted only after it.
    EXPECT_EQ(serv.llamadas, (QStringList{"CerrarServidoresEnlace", "CerrarDxCluster",
                                          "ClubApiLogout:TOKEN-CLUB", "BorrarSesionClub"}));
    EXPECT_FALSE(Form1->WatchdogEnMarcha());
    EXPECT_TRUE(ErrorLog().isEmpty());
}

TEST_F(CierreTest, FailedSaveOfTheLogBookLetsTheOperatorStay)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    AbrirLibroConUnContacto();
    serv.llamadas.clear();
    bool discoFalla = true;
    SetLogSaveSleepForTests([](int) {});
    // The fault hits the book's path alone and reads discoFalla by reference, so the test can
    // break and repair the disk between closes without installing it again.
    orv::SetAtomicWriteFaultForTests([&](const QString &ruta) { return discoFalla && ruta == libro; });
    // Clears both hooks however the test ends, a failed ASSERT included. Being declared after
    // discoFalla it is destroyed first, so the hook never outlives the variable it refers to.
    struct Limpieza {
        ~Limpieza()
        {
            orv::SetAtomicWriteFaultForTests(nullptr);
            SetLogSaveSleepForTests(nullptr);
        }
    } limpieza;

    // The default answer keeps the program and its contacts.
    rec.answer = orv::BtnOk; // not offered: the question's default answers
    Form1->close();
    ASSERT_EQ(rec.requests.size(), 1);
    // A reference into the recorder's list, good only until requests.clear() below. The ASSERT on
    // the size stops the test before an empty list could be indexed.
    const orv::DialogRequest &pregunta = rec.requests[0];
    EXPECT_TRUE(pregunta.text.startsWith("No se pudo guardar el log prueba.lbk: "))
        << pregunta.text.toStdString();
    EXPECT_TRUE(pregunta.text.endsWith("¿Quieres salir de todos modos?"));
    EXPECT_EQ(pregunta.kind, orv::DialogKind::Warning);
    EXPECT_EQ(pregunta.buttons, orv::BtnYes | orv::BtnNo);
    EXPECT_EQ(pregunta.defaultButton, orv::BtnNo);
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_EQ(Form1->StringGrid1.Cells(kColDistintivo, 1), "EA3XYZ");
    EXPECT_TRUE(serv.llamadas.isEmpty()) << serv.llamadas.join(',').toStdString();
    EXPECT_FALSE(QFile::exists(libro));

    // Once the disk takes it again, the close saves and asks as always.
    discoFalla = false;
    rec.requests.clear();
    rec.answer = orv::BtnNo;
    Form1->close();
    EXPECT_EQ(rec.texts(), QStringList{kPregunta});
    EXPECT_TRUE(orvtest::ReadAll(libro).contains("\r\nEA3XYZ\r\n"));

    // Leaving anyway after a failed save is the operator's call.
    discoFalla = true;
    rec.requests.clear();
    rec.answer = orv::BtnYes;
    Form1->close();
    ASSERT_EQ(rec.requests.size(), 1) << "no second question";
    EXPECT_TRUE(rec.requests[0].text.startsWith("No se pudo guardar el log prueba.lbk: "));
    EXPECT_FALSE(Form1->isVisible());
    // No token was set in this test, so the two club calls of the first test are missing here.
    EXPECT_EQ(serv.llamadas, (QStringList{"CerrarServidoresEnlace", "CerrarDxCluster"}));
}

// A datagram for the open book, which another program took, came while a
// third one was writing udp_en_espera.dat: it waits in memory. Leaving
// waits for the file no longer than the bound and, while it stays busy,
// the question names what would be lost; once the file is free, leaving
// writes it.
TEST_F(CierreTest, ADatagramWaitingInMemoryIsWrittenAtTheExitOrTheQuestionSaysSo)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    AbrirLibroConUnContacto();
    orvtest::WriteAll(libro, "93\r\n");
    ASSERT_TRUE(RetenerLibro(libro));
    // This program took the book first. Its lock file is then deleted and the book written again
    // with the same content before the other program asks for it; the check on Tiene() proves that
    // the other one really got it.
    QFile::remove(RutaCandadoLibro(libro));
    ASSERT_TRUE(orv::WriteFileAtomic(libro, orvtest::ReadAll(libro)));
    orvtest::OtroProgramaConElLibro otro(libro);
    ASSERT_TRUE(otro.Tiene());
    orv::SetEsperaCerrojoParaPruebas(100);
    // Puts the wait bound back to 0 and releases the book even when an ASSERT leaves the test
    // early. It keeps its own copy of the path.
    struct Fin {
        QString libro;
        ~Fin()
        {
            orv::SetEsperaCerrojoParaPruebas(0);
            SoltarLibro(libro);
        }
    } fin{libro};
    const QString espera = home.file("udp_en_espera.dat");
    orvtest::OtroProgramaConElCerrojo escribiendo(espera);
    ASSERT_TRUE(escribiendo.Tiene());
    ASSERT_NE(DespachoPrograma(), nullptr);
    // In ADIF the number in a tag is the length of its value: EA1UDP has 6 characters, 20M and SSB
    // have 3. A changed value needs its number changed too.
    DespachoPrograma()->RecibirMensaje(QStringLiteral("<CALL:6>EA1UDP <BAND:3>20M <MODE:3>SSB <EOR>"),
                                       omExterno, nullptr, true);
    ASSERT_FALSE(orvtest::ReadAll(espera).contains("EA1UDP"));

    // Each call is a complete attempt to close, saves included, answered No so that the window
    // survives for the next one. It returns the last question asked, or an empty text if there was
    // none.
    const auto Pregunta = [&] {
        rec.requests.clear();
        rec.answer = orv::BtnNo;
        Form1->close();
        EXPECT_TRUE(Form1->isVisible());
        return rec.requests.isEmpty() ? QString() : rec.requests.constLast().text;
    };
    const QString ocupado = Pregunta();
    EXPECT_TRUE(ocupado.contains("1 QSO recibidos por UDP en espera no se han podido guardar en "
                                 "udp_en_espera.dat"))
        << ocupado.toStdString();
    EXPECT_TRUE(ocupado.endsWith("¿Quieres salir de todos modos?")) << ocupado.toStdString();
    EXPECT_FALSE(orvtest::ReadAll(espera).contains("EA1UDP"));

    escribiendo.Soltar();
    // The other program still holds the book here, so only the mention of UDP is tested and not
    // the exact question.
    const QString libre = Pregunta();
    EXPECT_FALSE(libre.contains("UDP")) << libre.toStdString();
    EXPECT_TRUE(orvtest::ReadAll(espera).contains("EA1UDP"));
}

TEST_F(CierreTest, NoClubSessionMeansNoLogout)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    serv.llamadas.clear();
    rec.answer = orv::BtnYes;
    Form1->Salir1->trigger();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(serv.llamadas, (QStringList{"CerrarServidoresEnlace", "CerrarDxCluster"}));
    EXPECT_FALSE(Form1->WatchdogEnMarcha());
}

TEST_F(CierreTest, FailureWhileClosingServersStillLetsTheProgramQuit)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    serv.llamadas.clear();
    // The call named in fallaEn throws a std::runtime_error, whose text appears in the log line
    // checked at the end. The cluster must be closed and the watchdog stopped in spite of it.
    serv.fallaEn = "CerrarServidoresEnlace";
    rec.answer = orv::BtnYes;
    Form1->close();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(serv.llamadas.contains("CerrarDxCluster"));
    EXPECT_FALSE(Form1->WatchdogEnMarcha()) << "the watchdog is stopped all the same";
    EXPECT_TRUE(ErrorLog().contains("FormCloseQuery  [std::runtime_error] fallo en CerrarServidoresEnlace"));
}

TEST_F(CierreTest, FailedClubLogoutIsOnlyTraced)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    serv.token = "T";
    // The logout reports an error without throwing. The token is emptied all the same, so a failed
    // logout does not keep the session.
    serv.errorLogout = "network";
    rec.answer = orv::BtnYes;
    Form1->close();
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_TRUE(ErrorLog().contains("  Orv logout al cerrar: network\r\n"));
    EXPECT_TRUE(serv.token.isEmpty());
}

TEST_F(CierreTest, MaximisedAndMinimisedWindowsStoreNoGeometry)
{
    // Only a maximised window stores "windows" as 1; a minimised one stores 0, like a normal one.
    // In both cases the size from the settings file, 321 by 654, has to survive.
    const struct {
        Qt::WindowState estado;
        const char *windows;
    } casos[] = {{Qt::WindowMaximized, "1"}, {Qt::WindowMinimized, "0"}};
    for (const auto &c : casos) {
        ConfigCompleta({"Height=321", "Width=654", "Top=1", "Left=2"});
        ASSERT_TRUE(Arrancar());
        Form1->setWindowState(c.estado);
        rec.answer = orv::BtnNo;
        Form1->close();
        EXPECT_EQ(Clave("windows"), c.windows);
        EXPECT_EQ(Clave("Height"), "321");
        EXPECT_EQ(Clave("Width"), "654");
        DestruirVentanasPrograma();
    }
}

TEST_F(CierreTest, WindowPositionsOfVisibleRigAndClusterWindowsAreStored)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    Form33->move(111, 222);
    Form33->show();
    rec.answer = orv::BtnNo;
    Form1->close();
    EXPECT_EQ(Clave("SpotLeft"), "111");
    EXPECT_EQ(Clave("SpotTop"), "222");
    EXPECT_TRUE(Clave("CatLeft").isEmpty()) << "the rig panel is hidden";
    EXPECT_TRUE(Clave("DigiWidth").isEmpty());
}

TEST_F(CierreTest, StyleCommandStoresTheStyleAndStillAsksBeforeClosing)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    QStringList preguntas;
    // The recorder gives one answer to everything, but this test needs two: Yes to the warning
    // about the restart and No to the closing question. Hence a hook of its own, removed before
    // the list it fills goes away.
    orv::SetDialogHook([&preguntas](const orv::DialogRequest &r) {
        preguntas << r.text;
        return r.text == kPregunta ? int(orv::BtnNo) : int(orv::BtnYes);
    });
    Form1->EstiloOscuro1->trigger();
    orv::SetDialogHook(nullptr);
    EXPECT_EQ(preguntas,
              (QStringList{"El programa se cerrará y deberás de volver a ejecutarlo.", kPregunta}));
    EXPECT_EQ(Clave("estilo"), "1");
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_EQ(EstiloActivo(), "Windows") << "the new style waits for the next start";
    EXPECT_TRUE(Form1->EstiloNormal1->isChecked());
    EXPECT_FALSE(Form1->EstiloOscuro1->isChecked());
}

TEST_F(CierreTest, StyleCommandAnsweredNoChangesNothing)
{
    ConfigCompleta();
    ASSERT_TRUE(Arrancar());
    rec.answer = orv::BtnNo;
    Form1->EstiloOscuro1->trigger();
    EXPECT_TRUE(Clave("estilo").isEmpty());
    EXPECT_EQ(rec.texts(), QStringList{"El programa se cerrará y deberás de volver a ejecutarlo."});
}
