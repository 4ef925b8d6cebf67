// Binding the two codec libraries from the program's folder: what a missing
// or incomplete library does to the window, and that a complete one works.
#include "receive_fixture.h"

#include <QPushButton>

namespace
{

// Opens the FT8 window against different builds of the main and deep codec libraries and checks
// what it binds, reports and still allows. Each test first puts the wanted files in place and only
// then calls Ventana, because the libraries are bound while the window is being created. Results
// are read from the recorded message boxes, the status text, the window's function pointers and
// the call counters kept by the stub library.
class BibliotecasTest : public RecepcionTest
{
  protected:
    TForm59 &Ventana()
    {
        w = std::make_unique<TForm59>();
        return *w;
    }
};

TEST_F(BibliotecasTest, WithoutTheMainLibraryTheWindowOpensWithOneMessageAndReceiveCannotStart)
{
    TForm59 &v = Ventana();
    // Both libraries are absent, but only the main one raises a message box; the deep one is
    // reported in the status text alone.
    EXPECT_EQ(rec.texts(), QStringList{"No se encuentra libBrisa64.so junto al ejecutable.\r\n"
                                       "Copia la DLL de Brisa en la carpeta del programa."});
    EXPECT_TRUE(Estado().contains("  ERROR: no se encuentra libBrisa64.so\r\n"));
    EXPECT_TRUE(Estado().contains("Modo profundo NO disponible: falta libBrisa64x.so junto al ejecutable"));
    // Drops the opening message so that the next check sees only what the click produced.
    rec.requests.clear();
    v.ButtonIniciarClick();
    EXPECT_EQ(rec.texts(), QStringList{"La DLL de FT8 no está cargada."});
    EXPECT_FALSE(v.CapturaAbierta());
    EXPECT_TRUE(v.ButtonIniciar->isEnabled());
}

TEST_F(BibliotecasTest, ALibraryWithoutTheOptionalExportsLoadsAndReceives)
{
    PonerStub("sin_opcionales", ArchivoBrisa64());
    TForm59 &v = Ventana();
    EXPECT_TRUE(rec.texts().isEmpty());
    // An optional export that is missing leaves its pointer null, so code that uses it must test
    // it first.
    EXPECT_EQ(v.FSetSIC, nullptr);
    EXPECT_EQ(v.FEncodeNonStd, nullptr);
    EXPECT_NE(v.FEncode, nullptr);
    EXPECT_TRUE(v.IniciarCaptura());
    EXPECT_EQ(v.LabelEstadoGlobal->text(), "RX");
    EXPECT_FALSE(v.ButtonIniciar->isEnabled());
    EXPECT_TRUE(v.ButtonParar->isEnabled());
    v.PararCaptura();
    EXPECT_EQ(v.LabelEstadoGlobal->text(), "--");
    // Read after the stop: one start and stop must create and destroy exactly one decoder.
    const StubContadores c = stubPrincipal->Contadores();
    EXPECT_EQ(c.creados, 1);
    EXPECT_EQ(c.destruidos, 1);
}

TEST_F(BibliotecasTest, ALibraryWithoutARequiredExportIsRefusedAndNeverCalled)
{
    PonerStub("sin_encode", ArchivoBrisa64());
    TForm59 &v = Ventana();
    EXPECT_EQ(rec.texts(), QStringList{"La DLL de FT8 no tiene las funciones esperadas."});
    EXPECT_EQ(v.FDLL, nullptr);
    // The pointers have different function types, so they are cast to a common one for the loop. A
    // refused library must leave them null, with no half-bound set behind.
    for (const void *f : {(const void *)v.FCreate, (const void *)v.FProcess, (const void *)v.FDecode,
                          (const void *)v.FEncodeFree, (const void *)v.FSetSIC})
        EXPECT_EQ(f, nullptr);
    rec.requests.clear();
    v.ButtonIniciarClick();
    EXPECT_EQ(rec.texts(), QStringList{"La DLL de FT8 no está cargada."});
    // Closing the window before reading the counter includes any call its destruction might make.
    w.reset();
    EXPECT_EQ(stubPrincipal->Contadores().llamadas, 0);
}

TEST_F(BibliotecasTest, TheDeepLibraryOnlyReportsWhatItLacks)
{
    const struct {
        const char *variante; // nullptr: no file
        const char *linea;
        bool disponible;
    } casos[] = {
        {nullptr, "Modo profundo NO disponible: falta libBrisa64x.so junto al ejecutable", false},
        {"sin_decode", "Modo profundo NO disponible: libBrisa64x.so no exporta las funciones necesarias",
         false},
        {"sin_opcionales", "Motor de recepción profundo cargado (libBrisa64x.so)", true},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.linea);
        // A complete main library is present in each round, so a failure can only come from the
        // deep one.
        PonerStub("completa", ArchivoBrisa64());
        if (c.variante)
            PonerStub(c.variante, ArchivoBrisa64x());
        TForm59 &v = Ventana();
        EXPECT_TRUE(Estado().contains(c.linea));
        EXPECT_TRUE(rec.texts().isEmpty()) << "no message box for the deep library";
        EXPECT_EQ(v.FDecodificarExtra != nullptr, c.disponible);
        EXPECT_EQ(v.FDLLExtra != nullptr, c.disponible);
        EXPECT_TRUE(Estado().contains(c.disponible ? "; DLL profunda: OK" : "; DLL profunda: NO"));
        // Toggling the deep engine writes a further status line, whose DLL field must agree with
        // whether that library was bound.
        v.CheckBoxMotorProfundo->click();
        EXPECT_TRUE(Estado().contains(c.disponible ? "; DLL: OK" : "; DLL: NO"));
        EXPECT_TRUE(v.IniciarCaptura()) << "main decoding is unaffected";
        // The window and its log are renewed so that text from this round cannot satisfy the next
        // round's checks.
        Rehacer();
        QFile::remove(home.file(QStringLiteral("Orv_ft8.log")));
    }
}

TEST_F(BibliotecasTest, TheFullBuildsSwitchCancellationOnAtCreation)
{
    PonerAmbos();
    Ventana();
    // No capture has been started, so the value 1 was passed during the window's creation.
    EXPECT_EQ(stubPrincipal->Contadores().ultimoSic, 1);
    EXPECT_TRUE(rec.texts().isEmpty());
}

TEST_F(BibliotecasTest, TheRealLibrariesBesideTheProgramAreFound)
{
    // Removes the test's codec folder, so the lookup uses the program's own folder, and the last
    // check expects an absolute path.
    SetCarpetaCodecForTests(QString());
    TForm59 &v = Ventana();
    EXPECT_TRUE(rec.texts().isEmpty());
    EXPECT_NE(v.FDLL, nullptr);
    EXPECT_NE(v.FSetSIC, nullptr);
    EXPECT_NE(v.FDecodificarExtra, nullptr);
    EXPECT_TRUE(RutaBibliotecaCodec(ArchivoBrisa64()).startsWith(QLatin1Char('/')));
}

} // namespace
