// "Añadir QSO" of the digital modes window against a stand-in of the main
// window: the checks and their messages, what is handed over, and esmgm
// going back to 0 whatever the add did.
#include "digimodes/digi_entrega.h"
#include "digimodes/digimodes_host.h"
#include "platform/dialogs.h"

#include <QCheckBox>
#include <QLineEdit>

#include "orv_test.h"

#include <stdexcept>

namespace
{

// Runs the add of the digital modes window with no window at all: loose line edits and a check box
// are wired into the hand-over object, and one fake plays both the entry panel and the log. A good
// add pads the exchange, passes it and the mode to the panel, sets esmgm to 1, hands the contact
// over and sets esmgm to 0. The fake can accept, refuse with a reason or throw. It keeps the whole
// sequence of esmgm values, so tests can check both the order and what the add itself saw.
class MainFalsa : public TAnfitrionModosDigitales, public TAnfitrionEntregaDigital
{
  public:
    bool libro = true, intercambioActivo = false;
    QString intercambio, modo;
    QList<int> esmgm;
    QList<TAltaModosDigitales> altas;
    bool aceptar = true, lanzar = false;
    // esmgm as the add saw it.
    int esmgmDuranteAlta = -1;

    bool LogAbierto() const override { return libro; }
    bool IntercambioHabilitado() const override { return intercambioActivo; }
    void PonerIntercambio(const QString &t) override { intercambio = t; }
    void PonerModo(const QString &m) override { modo = m; }
    void PonerEsmgm(int v) override { esmgm << v; }
    bool AnadirContacto(const TAltaModosDigitales &a, QString *motivo) override
    {
        // The last value set before the add is the one in force during it; -1 means none had been
        // set yet.
        esmgmDuranteAlta = esmgm.isEmpty() ? -1 : esmgm.last();
        altas << a;
        // Thrown only after the contact is recorded, so a failing add still shows what it was
        // given.
        if (lanzar)
            throw std::runtime_error("fallo");
        if (!aceptar && motivo)
            *motivo = QStringLiteral("RECHAZO: RST vacío o corto");
        return aceptar;
    }
};

// Wires the hand-over object to fields the test owns. The edits, the check box and the lookups are
// held by pointer, so they must outlive e.
class Entrega : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The same object fills both host slots, once through each of its base classes; a test can
        // empty either slot alone.
        AnfitrionModosDigitalesSlot().Set(&main);
        SetAnfitrionEntregaDigital(&main);
        e.campos.Edit2 = &e2;
        e.campos.Edit3 = &e3;
        e.campos.Edit4 = &e4;
        e.campos.Edit5 = &e5;
        e.campos.Edit6 = &e6;
        e.campos.Edit7 = &e7;
        e.CheckBox1 = &caja;
        e.busquedas = &busquedas;
    }
    void TearDown() override
    {
        // The slots outlive a single test while main does not, so both are emptied here.
        SetAnfitrionEntregaDigital(nullptr);
        AnfitrionModosDigitalesSlot().Set(nullptr);
    }

    // Members are destroyed in reverse order: e goes before the fields and lookups it points to,
    // and home goes last.
    orvtest::TempHome home;
    MainFalsa main;
    QLineEdit e2, e3, e4, e5, e6, e7;
    QCheckBox caja;
    TBusquedasModosDigitales busquedas{TCamposContactoDigital()};
    TEntregaModosDigitales e;
    orv::DialogRecorder dialogos;
};

} // namespace

TEST(EntregaReglas, ModeTextAndExchangePadding)
{
    // Items 1 and 2 both log as RTTY, 0, 3 and 10 as PSK. Item 11 and the no-selection index -1
    // give an empty text.
    const struct {
        int item;
        const char *modo;
    } modos[] = {{0, "PSK"}, {1, "RTTY"}, {2, "RTTY"}, {3, "PSK"}, {10, "PSK"}, {11, ""}, {-1, ""}};
    for (const auto &m : modos)
        EXPECT_EQ(ModoLogDeItem(m.item), QLatin1String(m.modo)) << m.item;
    // Only an exchange made of digits is filled with zeros on the left, up to three places, after
    // outer spaces are dropped: " 5 " becomes "005". "1234" is already longer and "5A" is not a
    // number, so both stay as they are, and empty stays empty.
    const struct {
        const char *de, *a;
    } intercambios[] = {{"7", "007"},   {"59", "059"}, {" 5 ", "005"}, {"1234", "1234"},
                        {"ABC", "ABC"}, {"5A", "5A"},  {"", ""}};
    for (const auto &i : intercambios)
        EXPECT_EQ(IntercambioRellenado(QLatin1String(i.de)), QLatin1String(i.a)) << i.de;
}

// Bad input shows the message and hands nothing over; esmgm is never set.
TEST_F(Entrega, BadInputAddsNothing)
{
    // The last column is the exchange the main window has received when the add stops. The first
    // row leaves it empty although "5" was typed, so the callsign is checked before the exchange
    // is copied. " E A " is five characters long but counts as two, because spaces are not
    // counted.
    const struct {
        const char *indicativo, *intercambio;
        bool intercambioActivo, libro;
        FinAnadir fin;
        const char *mensaje, *intercambioMain;
    } casos[] = {
        {"AB", "5", true, true, FinAnadir::IndicativoCorto, kTextoIndicativoCorto, ""},
        {" E A ", "", false, true, FinAnadir::IndicativoCorto, kTextoIndicativoCorto, ""},
        {"EA1ABC", " ", true, true, FinAnadir::FaltaIntercambio, kTextoFaltaIntercambio, ""},
        // Padded and copied before the log book is found missing.
        {"EA1ABC", "5", true, false, FinAnadir::SinLog, kTextoSinLog, "005"},
        {"EA1ABC", "5", false, false, FinAnadir::SinLog, kTextoSinLog, ""},
    };
    for (const auto &c : casos) {
        // Cleared for each row because the fourth one leaves "005" behind. The lists of adds and
        // esmgm values are not cleared, since they must stay empty through all the rows.
        main.intercambio.clear();
        main.intercambioActivo = c.intercambioActivo;
        main.libro = c.libro;
        dialogos.requests.clear();
        e2.setText(QLatin1String(c.indicativo));
        e7.setText(QLatin1String(c.intercambio));
        EXPECT_EQ(e.SpeedButton8Click(0), c.fin) << c.indicativo;
        EXPECT_EQ(dialogos.texts(), QStringList{QString::fromUtf8(c.mensaje)}) << c.indicativo;
        EXPECT_EQ(main.intercambio, QLatin1String(c.intercambioMain)) << c.indicativo;
        EXPECT_TRUE(main.altas.isEmpty());
        EXPECT_TRUE(main.esmgm.isEmpty());
        EXPECT_EQ(e2.text(), QLatin1String(c.indicativo)) << "the fields stay";
    }
    // The last row typed "5" with the exchange switched off, so the field is padded regardless;
    // only the copy to the main window depends on the switch.
    EXPECT_EQ(e7.text(), QStringLiteral("005"));

    // Without the main window there is no log book either.
    for (bool sinAlta : {false, true}) {
        // The log is open again here, so the missing host alone must cause SinLog. The first pass
        // empties the panel slot and the second the hand-over slot; the panel slot is filled again
        // at the end of each pass so that the second tests one absence only.
        main.libro = true;
        dialogos.requests.clear();
        if (sinAlta)
            SetAnfitrionEntregaDigital(nullptr);
        else
            AnfitrionModosDigitalesSlot().Set(nullptr);
        EXPECT_EQ(e.SpeedButton8Click(0), FinAnadir::SinLog);
        EXPECT_EQ(dialogos.texts(), QStringList{QString::fromUtf8(kTextoSinLog)});
        EXPECT_TRUE(main.altas.isEmpty());
        AnfitrionModosDigitalesSlot().Set(&main);
    }
}

// A callsign that cannot be one, or a field holding what the log's
// Windows-1252 cannot keep, is refused with the field named: nothing is
// handed over (the log would have stored "???? ??????"), the fields stay.
TEST_F(Entrega, FieldsTheLogCannotKeepAreRefusedByName)
{
    // The order matters: caja in the table and the texts in buenos both index this list.
    const QList<QLineEdit *> cajas{&e2, &e3, &e4, &e5, &e6, &e7};
    // Each mensaje is compared as the start of the dialog text. Refused characters are listed
    // once, in order of appearance: the second "в" of "Иван Петров" is not repeated and the space
    // is not listed. In "Polska Łódź" the "ó" exists in Windows-1252, so only "Ł" and "ź" are
    // named. The last callsign is "EA5" plus the 16 letters A to P, which makes 19.
    const struct {
        int caja; // index in cajas
        const char *texto;
        const char *mensaje;
    } casos[] = {
        {1, "Иван Петров",
         "El campo Nombre tiene caracteres que el log no puede guardar: И в а н П е т р о. Cámbialos y "
         "vuelve a añadir el QSO; no se ha añadido."},
        {4, "Polska Łódź", "El campo País tiene caracteres que el log no puede guardar: Ł ź"},
        {3, "東京", "El campo Ciudad tiene caracteres que el log no puede guardar: 東 京"},
        {0, "SP9ŁAB", "El campo Indicativo tiene caracteres que el log no puede guardar: Ł"},
        {0, "EA5|PIPE", "No se añade el QSO: el indicativo EA5|PIPE tiene el carácter «|»"},
        {0, "EA5ABCDEFGHIJKLMNOP",
         "No se añade el QSO: el indicativo EA5ABCDEFGHIJKLMNOP tiene 19 caracteres"},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.texto);
        // All six fields get good values before one is spoiled, so the field named in the message
        // can only be the one under test.
        const QStringList buenos{"EA3XYZ", "JOSE", "JN11CX", "GIRONA", "SPAIN", ""};
        for (int i = 0; i < cajas.size(); ++i)
            cajas[i]->setText(buenos[i]);
        cajas[c.caja]->setText(QString::fromUtf8(c.texto));
        dialogos.requests.clear();
        QString motivo;
        EXPECT_EQ(e.SpeedButton8Click(0, &motivo), FinAnadir::CampoNoValido);
        ASSERT_EQ(dialogos.requests.size(), 1);
        EXPECT_TRUE(dialogos.texts()[0].startsWith(QString::fromUtf8(c.mensaje)))
            << dialogos.texts()[0].toStdString();
        // The caller's motivo carries the same text as the dialog.
        EXPECT_EQ(motivo, dialogos.texts()[0]);
        EXPECT_TRUE(main.altas.isEmpty());
        EXPECT_TRUE(main.esmgm.isEmpty());
        EXPECT_EQ(cajas[c.caja]->text(), QString::fromUtf8(c.texto));
    }
    // Latin letters that Windows-1252 holds go through.
    e3.setText(QStringLiteral("José Muñoz"));
    // The last row left the 19-character callsign in this field, so it has to be replaced before
    // an add can succeed.
    e2.setText(QStringLiteral("EA3XYZ"));
    EXPECT_EQ(e.SpeedButton8Click(0), FinAnadir::Anadido);
}

TEST_F(Entrega, HandsTheContactOverAndEsmgmReturnsToZero)
{
    main.intercambioActivo = true;
    // The inner space is removed and the case is kept, so "ea3xyz" is handed over.
    e2.setText(QStringLiteral("ea3 xyz"));
    e7.setText(QStringLiteral("7"));
    // The lookup still running for this contact is stopped by the add.
    busquedas.LookupThread =
        std::make_shared<TDameHamQTHMGM>(QStringLiteral("EA3XYZ"), TOpcionesBusqueda(), 0);
    // A second reference keeps the thread object alive for the Terminated check, whatever the add
    // does with LookupThread.
    const auto busqueda = busquedas.LookupThread;

    EXPECT_EQ(e.SpeedButton8Click(1), FinAnadir::Anadido);
    EXPECT_TRUE(dialogos.requests.isEmpty());
    EXPECT_TRUE(busqueda->Terminated());
    ASSERT_EQ(main.altas.size(), 1);
    EXPECT_EQ(main.altas[0].indicativo, QStringLiteral("ea3xyz"));
    EXPECT_EQ(main.altas[0].modo, QStringLiteral("RTTY"));
    EXPECT_EQ(main.altas[0].intercambio, QStringLiteral("007"));
    EXPECT_TRUE(main.altas[0].conIntercambio);
    EXPECT_EQ(main.intercambio, QStringLiteral("007"));
    EXPECT_EQ(main.modo, QStringLiteral("RTTY"));
    EXPECT_EQ(main.esmgmDuranteAlta, 1);
    EXPECT_EQ(main.esmgm, (QList<int>{1, 0}));

    // Mode item 11 leaves the entry panel's mode; a refused add and one
    // that fails still put esmgm back.
    main = MainFalsa();
    // The assignment above overwrites main in place, so the pointers registered in SetUp stay
    // valid. It also switches the exchange off again, hence conIntercambio is false below.
    main.aceptar = false;
    QString motivo;
    EXPECT_EQ(e.SpeedButton8Click(11, &motivo), FinAnadir::Rechazado);
    EXPECT_EQ(motivo, QStringLiteral("RECHAZO: RST vacío o corto"));
    EXPECT_EQ(main.altas.value(0).modo, QString());
    EXPECT_EQ(main.modo, QString());
    EXPECT_FALSE(main.altas.value(0).conIntercambio);
    EXPECT_EQ(main.esmgm, (QList<int>{1, 0}));
    // Emptied so that the failing add has to produce its own 1 and 0.
    main.esmgm.clear();
    // The exception does not leave SpeedButton8Click: it comes back as Rechazado with its what()
    // text in motivo, and esmgm is still put back.
    main.lanzar = true;
    EXPECT_EQ(e.SpeedButton8Click(0, &motivo), FinAnadir::Rechazado);
    EXPECT_EQ(motivo, QStringLiteral("fallo"));
    EXPECT_EQ(main.esmgm, (QList<int>{1, 0}));
}

TEST_F(Entrega, HooksReadAndEmptyTheFields)
{
    // Fields and texts run in the same order as the members gathered into a list below, so two
    // swapped fields would fail the comparison.
    const QList<QLineEdit *> todos{&e2, &e3, &e4, &e5, &e6, &e7};
    const QStringList textos{"EA3XYZ", "JOSE", "JN11CX", "GIRONA", "SPAIN", "005"};
    for (int i = 0; i < todos.size(); ++i)
        todos[i]->setText(textos[i]);
    const TDatosContactoDigital d = e.ContactoModosDigitales();
    EXPECT_EQ((QStringList{d.indicativo, d.nombre, d.locator, d.ciudad, d.pais, d.intercambio}), textos);

    caja.setChecked(true);
    EXPECT_TRUE(e.ReporteRecepcionActivado());
    caja.setChecked(false);
    EXPECT_FALSE(e.ReporteRecepcionActivado());

    e.VaciarContactoModosDigitales();
    for (QLineEdit *c : todos)
        EXPECT_TRUE(c->text().isEmpty());

    // A window whose fields are gone gives empty values and no crash.
    TEntregaModosDigitales sola;
    EXPECT_TRUE(sola.ContactoModosDigitales().indicativo.isEmpty());
    EXPECT_FALSE(sola.ReporteRecepcionActivado());
    sola.VaciarContactoModosDigitales();
}
