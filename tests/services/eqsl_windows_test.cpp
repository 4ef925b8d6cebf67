// The eQSL and MyeQSL windows against the fake services over HTTPS: the
// panel's downloads, markings, refusals and watchdog, the card viewers,
// the MyeQSL login and manager.
#include "orv_test.h"

#include "eqsl_test_support.h"

#include "platform/dialogs.h"
#include "platform/modal.h"
#include "services/eqsl/eqsl_access.h"
#include "services/eqsl/eqsl_windows.h"
#include "services/eqsl/myeqsl.h"
#include "services/eqsl/myeqsl_windows.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <functional>

using namespace eqsltest;

namespace
{

using orvtest::Esperar;

// Drives the real windows by calling their slots and methods directly, then checks widgets, the
// log grid, the fake host's counters and the requests the fake server recorded. A fixture writes
// the stored access, fills the log, sets the routes and points the global form pointers at its own
// windows. Downloads run on service threads, so a test starts one, waits with Esperar until the
// window is no longer busy, and only then looks at the result. Calling Ruta again for the same
// path swaps the reply between steps. Message boxes land in cajas and modal windows in modales, so
// nothing stops for a user.
const QByteArray kPaginaBuzon =
    "<HTML>Your file is ready: <A HREF=\"downloadedfiles/ea1xx.adi\">.ADI file</A></HTML>";

// Two received cards, the older one first in the file.
const QByteArray kAdif = "eQSL.cc DownloadInBox<EOH>\n"
                         "<CALL:4>K1AB<QSO_DATE:8>20240301<TIME_ON:4>0900<BAND:3>20M<MODE:3>SSB"
                         "<RST_SENT:2>57<QSLMSG:3>tnx<EOR>\n"
                         "<CALL:5>EA4ZZ<QSO_DATE:8>20240309<TIME_ON:6>100500<BAND:3>20M<MODE:4>MFSK"
                         "<SUBMODE:3>FT4<RST_SENT:3>-10<EOR>\n";

// Every modal window is answered at once; the viewers are remembered.
class Modales
{
  public:
    // The hook captures this, so it must not outlive the object; the destructor takes it out
    // again. Only the object name is kept, which is how a test learns that a viewer was opened.
    Modales()
    {
        SetModalHookForTests([this](QWidget *w) {
            vistas << w->objectName();
            return 0;
        });
    }
    ~Modales() { SetModalHookForTests(nullptr); }
    QStringList vistas;
};

} // namespace

// The server, environment and host are declared before the windows, so they are built first and
// destroyed last; a window can still reach them while it goes away.
class EqslPanel : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // A skip here leaves the test body out, but TearDown still runs, so it may rely on nothing
        // set further down.
        if (!fake.Ok())
            GTEST_SKIP() << "sin servidor de pruebas";
        // The password holds an ampersand on purpose: sent unescaped it would split the query, and
        // InboxListsCardsNewestFirst looks for it as clave%261.
        GuardarAccesoEQSLPrueba(QStringLiteral("EA1XX"), QStringLiteral("clave&1"));
        // K1AB becomes grid row 1 and EA4ZZ row 2, the rows the marking checks read. Only K1AB's
        // row gives a report, 58.
        PonerLog(host.grid, {{QStringLiteral("00001"), QStringLiteral("K1AB"), QStringLiteral("09:00"),
                              QStringLiteral("2024/03/01"), QStringLiteral("20M"), QStringLiteral("SSB"),
                              QStringLiteral("58")},
                             {QStringLiteral("00002"), QStringLiteral("EA4ZZ"), QStringLiteral("10:05"),
                              QStringLiteral("2024/03/09"), QStringLiteral("20M"), QStringLiteral("FT4")}});
        host.archivo = entorno.Logs(QStringLiteral("panel.lbk"));
        // A download takes two requests: the mailbox page, then the file it links to. The link has
        // no leading slash, yet the file is served from the root and not from under /qslcard.
        fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200, kPaginaBuzon);
        fake.Ruta(QStringLiteral("GET /downloadedfiles/ea1xx.adi"), 200, kAdif);
        Form26 = &panel;
        Form27 = &visor;
    }
    // The globals point at members of this fixture, so they are cleared before those members are
    // destroyed.
    void TearDown() override
    {
        Form26 = nullptr;
        Form27 = nullptr;
    }
    // Showing the panel is enough to start the inbox download; no button is pressed. A failed
    // ASSERT here only leaves Abrir, not the test that called it.
    void Abrir()
    {
        panel.show();
        ASSERT_TRUE(Esperar([&] { return !panel.Ocupado(); }));
    }

    FakeClub fake;
    EntornoEqsl entorno{fake};
    FakeEqslHost host;
    HostInstalado instalado{host};
    orv::DialogRecorder cajas;
    Modales modales;
    TForm26 panel;
    TForm27 visor;
};

TEST_F(EqslPanel, InboxListsCardsNewestFirst)
{
    Abrir();
    const QList<QStringList> t = TarjetasDeLista(panel.StringGrid1);
    ASSERT_EQ(t.size(), 2);
    // The file lists K1AB first, so EA4ZZ on top proves the sorting. FT4 comes from SUBMODE and
    // not from the MODE MFSK, 100500 is cut to 10:05, and -10 is the card's RST_SENT, shown ahead
    // of the log side's report.
    EXPECT_EQ(t[0],
              (QStringList{QStringLiteral("EA4ZZ"), QStringLiteral("2024/03/09 10:05"), QStringLiteral("20M"),
                           QStringLiteral("FT4"), QStringLiteral("-10/59"), QString()}));
    // 57 is what the card's RST_SENT says and 58 is the report in the log row, in that order.
    EXPECT_EQ(t[1][4], QStringLiteral("57/58"));
    EXPECT_EQ(panel.Label2->text(), QStringLiteral("EA1XX"));
    // Once idle, the progress label is hidden and the watchdog stopped; a timer left running would
    // later report an error for a finished download.
    EXPECT_FALSE(panel.Label14->isVisible());
    EXPECT_FALSE(panel.Timer1->isActive());
    // Marking all cards is not offered for the inbox; ConfirmedCardsMarkTheirContacts finds the
    // same button enabled after choosing the confirmed ones.
    EXPECT_FALSE(panel.Button1->isEnabled());
    EXPECT_EQ(host.esperas, 1);
    EXPECT_GE(host.esperasCerradas, 1);
    EXPECT_TRUE(cajas.requests.isEmpty());
    // Request 0 is the mailbox page, the one that carries the credentials and the filter; the file
    // comes after it.
    const QString ruta = fake.Peticiones().at(0).ruta;
    EXPECT_TRUE(ruta.contains(QLatin1String("Password=clave%261&"))) << qPrintable(ruta);
    EXPECT_TRUE(ruta.endsWith(QLatin1String("&UnconfirmedOnly=1"))) << qPrintable(ruta);

    // The outbox asks the other path and leaves the long watchdog behind.
    fake.Ruta(QStringLiteral("GET /qslcard/downloadadif.cfm"), 200, kPaginaBuzon);
    // Changing the index starts the download by itself, so the label can be checked on the next
    // line, before any event is processed.
    panel.ComboBox2->setCurrentIndex(kBuzonSalida);
    EXPECT_EQ(panel.Label14->text(), QStringLiteral("Descargando OutBox..."));
    ASSERT_TRUE(Esperar([&] { return !panel.Ocupado(); }));
    EXPECT_FALSE(panel.Entrada());
    panel.ComboBox2->setCurrentIndex(kBuzonEntrada);
    // Read while the new inbox request is still out: its watchdog is 120000 ms, two minutes.
    EXPECT_EQ(panel.Timer1->interval(), 120000);
    ASSERT_TRUE(Esperar([&] { return !panel.Ocupado(); }));
}

TEST_F(EqslPanel, ConfirmedCardsMarkTheirContacts)
{
    Abrir();
    panel.ComboBox2->setCurrentIndex(kBuzonConfirmadas);
    ASSERT_TRUE(Esperar([&] { return !panel.Ocupado(); }));
    // The filter is case-sensitive, so the UnconfirmedOnly=1 of the opening download, with its
    // small c, does not count. One match means that the change of mailbox asked exactly once.
    EXPECT_TRUE(fake.Rutas().filter(QStringLiteral("ConfirmedOnly=1")).size() == 1);
    ASSERT_TRUE(panel.Button1->isEnabled());

    // One card by hand: the selected one (EA4ZZ, newest first).
    panel.StringGrid1.SetRow(0);
    panel.MarcarRecibida1Click();
    EXPECT_EQ(cajas.texts().constLast(),
              QStringLiteral("El QSO ha sido marcado como confirmado mediante eQSL..."));
    // List row 0 is the newest card, but its contact sits in log row 2: the contact is found by
    // its data, not by its position.
    EXPECT_EQ(host.grid.Cells(kColEqslRc, 2), QStringLiteral("Y"));
    // Marking the same card twice must not count as a new confirmation; the second call only says
    // so.
    panel.MarcarRecibida1Click();
    EXPECT_EQ(cajas.texts().constLast(), QStringLiteral("El QSO ya estaba confirmado..."));

    // Both cards are gone through, but EA4ZZ was marked by hand above, so only K1AB is new and the
    // text says 1.
    panel.Button1Click();
    EXPECT_EQ(cajas.texts().constLast(), QStringLiteral("Se han marcado 1 nuevos QSOs confirmados."));
    EXPECT_EQ(host.grid.Cells(kColEqslRc, 1), QStringLiteral("Y"));
    EXPECT_GE(host.guardadosFondo, 2);
    EXPECT_GE(host.marcasEditor, 2);
    // Read back from disk into a separate grid, since the mark in host.grid alone would not show
    // that the log was saved.
    TStringGrid leido(0, 0);
    LoadStringGrid(leido, host.archivo, false);
    EXPECT_EQ(leido.Cells(kColEqslRc, 1), QStringLiteral("Y"));
}

TEST_F(EqslPanel, RefusalsAndEmptyRanges)
{
    // Replaces the route from SetUp before the panel is shown, so the opening download already
    // gets this page.
    fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200, "<H3>You have no log entries</H3>");
    Abrir();
    ASSERT_EQ(cajas.texts().size(), 1);
    EXPECT_EQ(cajas.texts()[0],
              QStringLiteral(
                  "No se han encontrado QSOs.\nComprueba la fecha \"Desde\" de las opciones del buzón..."));
    // An empty range leaves the panel open, while the refused login below closes it and sends the
    // user to the access page.
    EXPECT_TRUE(panel.isVisible());

    fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200,
              "Error: No such Username/Password found");
    panel.Peticion();
    ASSERT_TRUE(Esperar([&] { return !panel.Ocupado(); }));
    EXPECT_EQ(cajas.requests.constLast().title, QStringLiteral("eQSL: error"));
    EXPECT_EQ(cajas.texts().constLast(),
              QStringLiteral("Error recibiendo desde eQSL.\nComprueba usuario y contraseña..."));
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(host.serviciosEQSL, 1);

    // A malformed file: what was read stays, the failure is reported.
    fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200, kPaginaBuzon);
    // The second record has zz where its length should be, so reading fails after K1AB has been
    // taken.
    fake.Ruta(QStringLiteral("GET /downloadedfiles/ea1xx.adi"), 200,
              "<EOH><CALL:4>K1AB<BAND:3>20M<MODE:2>CW<EOR><CALL:zz>X<EOR>");
    // The refused login had hidden the panel, so showing it again starts a new download.
    Abrir();
    EXPECT_EQ(TarjetasDeLista(panel.StringGrid1).size(), 1);
    EXPECT_EQ(cajas.texts().constLast(),
              QStringLiteral(
                  "Error recibiendo desde eQSL, compruebe su conexión a Internet o inténtelo más tarde..."));

    // No user name: nothing is asked, the access page opens.
    GuardarAccesoEQSLPrueba(QString(), QString());
    // The requests so far are the base; an equal count afterwards proves that nothing was sent.
    const int antes = int(fake.Peticiones().size());
    panel.Peticion();
    EXPECT_FALSE(panel.Ocupado());
    EXPECT_EQ(host.serviciosEQSL, 2);
    EXPECT_EQ(fake.Peticiones().size(), antes);
}

TEST_F(EqslPanel, WatchdogEndsAHangingRequest)
{
    fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200, kPaginaBuzon,
              QJsonObject{{QStringLiteral("delay"), 2.0}});
    panel.show();
    // Shortened after show, when the request is already out, so that 300 ms pass well before the
    // delayed reply.
    panel.Timer1->setInterval(300);
    panel.Timer1->start();
    ASSERT_TRUE(Esperar([&] { return !cajas.requests.isEmpty(); }));
    EXPECT_EQ(cajas.texts()[0],
              QStringLiteral(
                  "Error recibiendo desde eQSL, compruebe su conexión a Internet o inténtelo más tarde..."));
    EXPECT_FALSE(panel.Label14->isVisible());
    // The late reply changes nothing.
    ASSERT_TRUE(EsperarHilosServicio(20000));
    EXPECT_TRUE(TarjetasDeLista(panel.StringGrid1).isEmpty());
    EXPECT_EQ(cajas.requests.size(), 1);
}

TEST_F(EqslPanel, ClosingWhileARequestIsOutDropsItsReply)
{
    fake.Ruta(QStringLiteral("GET /qslcard/DownloadInBox.cfm"), 200, kPaginaBuzon,
              QJsonObject{{QStringLiteral("delay"), 1.0}});
    panel.show();
    // The panel is busy as soon as show returns, so reject below does interrupt a request.
    ASSERT_TRUE(panel.Ocupado());
    // Taken just before closing, so the check below shows that reject ends exactly one wait;
    // leaving it open would keep the host's wait notice up.
    const int cerradas = host.esperasCerradas;
    panel.reject();
    EXPECT_FALSE(panel.Ocupado());
    EXPECT_FALSE(panel.Label14->isVisible());
    EXPECT_EQ(host.esperasCerradas, cerradas + 1);
    // The reply is still on its way after reject; only when its thread has ended do the empty list
    // and the absence of boxes mean that it was dropped.
    ASSERT_TRUE(EsperarHilosServicio(20000));
    EXPECT_TRUE(TarjetasDeLista(panel.StringGrid1).isEmpty());
    EXPECT_TRUE(cajas.requests.isEmpty());
}

TEST_F(EqslPanel, CardPageRetriesOverloadThenShowsThePicture)
{
    Abrir();
    panel.ComboBox2->setCurrentIndex(kBuzonConfirmadas);
    ASSERT_TRUE(Esperar([&] { return !panel.Ocupado(); }));
    fake.Ruta(QStringLiteral("GET /qslcard/GeteQSL.cfm"), 200, "Overload");
    fake.Ruta(QStringLiteral("GET /CFFileServlet/_cf_image/k.PNG"), 200, Png(60, 40));
    // Row 1 is K1AB, the older card, so the address checked further down must carry its date and
    // hour.
    panel.StringGrid1.SetRow(1);
    panel.StringGrid1DblClick();
    // Counts the card page's requests alone, leaving out mailbox pages, files and pictures, so
    // that the difference between two calls is the number of tries.
    const auto tarjetas = [&] {
        int n = 0;
        for (const QString &r : fake.Rutas())
            n += r.contains(QLatin1String("GeteQSL.cfm"));
        return n;
    };
    // A second request for the page proves the retry. Only then is the good page put in place, for
    // a later try to find.
    ASSERT_TRUE(Esperar([&] { return tarjetas() >= 2; }));
    fake.Ruta(QStringLiteral("GET /qslcard/GeteQSL.cfm"), 200,
              "<center><img src=\"/CFFileServlet/_cf_image/k.PNG\" alt=\"\" /></center>");
    ASSERT_TRUE(Esperar([&] { return modales.vistas.contains(QStringLiteral("Form27")); }));
    EXPECT_EQ(visor.Imagen().size(), QSize(60, 40));
    EXPECT_TRUE(cajas.requests.isEmpty());
    // The last request is the picture, so the card page is the one before it. K1AB's 20240301 and
    // 0900 turn into year 2024, month 03, day 01 and hour 09.
    const QString pedida = fake.Peticiones().at(fake.Peticiones().size() - 2).ruta;
    EXPECT_TRUE(
        pedida.contains(QLatin1String("CallsignFrom=K1AB&QSOYear=2024&QSOMonth=03&QSODay=01&QSOHour=09")))
        << qPrintable(pedida);

    // Saved as PNG, ".png" added.
    SetFileDialogHookForTests(
        [&](const QString &, const QString &, bool) { return entorno.Archivo(QStringLiteral("k")); });
    // The dialog hook answers with a name without extension, k, and the file is then looked for as
    // k.png. The hook is removed straight after, since it refers to this test's locals.
    visor.SpeedButton2Click();
    SetFileDialogHookForTests(nullptr);
    EXPECT_FALSE(QImage(entorno.Archivo(QStringLiteral("k.png")), "PNG").isNull());

    // The refusals of the card page; an overload that lasts ends after six
    // more tries.
    panel.PausaSobrecargaMs = 10;
    const int antes = tarjetas();
    const struct {
        const char *pagina, *texto;
    } casos[] = {
        {"Overload", "Error recibiendo desde eQSL, sobrecarga del servidor remoto, inténtelo más tarde..."},
        {"Error: I cannot find that log entry", "Error desde eQSL, no se ha podido encontrar la entrada..."},
        {"Error: That QSO has been Rejected by K1AB", "Este QSO no ha sido aceptado por el destinatario..."},
    };
    for (const auto &c : casos) {
        fake.Ruta(QStringLiteral("GET /qslcard/GeteQSL.cfm"), 200, c.pagina);
        panel.DescargarTarjeta1Click();
        ASSERT_TRUE(Esperar([&] { return !panel.Ocupado(); }));
        ASSERT_FALSE(cajas.requests.isEmpty());
        EXPECT_EQ(cajas.texts().constLast(), QString::fromUtf8(c.texto));
    }
    // The overload takes 7 requests, the first and six more; the other two refusals are final and
    // take one each, so 9 in all.
    EXPECT_EQ(tarjetas() - antes, 7 + 1 + 1);
}

TEST_F(EqslPanel, AccessWindowStoresThePasswordInTheCredentialStore)
{
    // Built after SetUp has stored the access, because its fields are already filled when the
    // constructor returns.
    TForm25 acceso;
    EXPECT_EQ(acceso.Edit1->text(), QStringLiteral("EA1XX"));
    EXPECT_EQ(acceso.Edit3->text(), QStringLiteral("Thank You for this nice QSO, 73"));
    acceso.Edit1->setText(QStringLiteral("EA1YY"));
    acceso.Edit2->setText(QStringLiteral("nueva-clave"));
    acceso.Edit3->setText(QStringLiteral("73!"));
    acceso.SpeedButton2Click();
    const TAccesoServicio a = AccesoEQSLGuardado();
    EXPECT_EQ(a.usuario, QStringLiteral("EA1YY"));
    EXPECT_EQ(a.clave, QStringLiteral("nueva-clave"));
    EXPECT_EQ(a.comentario, QStringLiteral("73!"));
    // The password must come back through AccesoEQSLGuardado and yet not stand as plain text in
    // the configuration file.
    EXPECT_FALSE(QString::fromUtf8(orvtest::ReadAll(RutaConfig())).contains(QLatin1String("nueva-clave")));
    // Saving also reaches the open windows: the panel's label changes without a new download, and
    // the host gets user, password and comment in that order.
    EXPECT_EQ(panel.Label2->text(), QStringLiteral("EA1YY"));
    EXPECT_EQ(host.accesoCopiado,
              (QStringList{QStringLiteral("EA1YY"), QStringLiteral("nueva-clave"), QStringLiteral("73!")}));
}

// The login window is held by pointer because it must be built in SetUp, after the user name is
// stored; as a plain member it would be built before.
class MyeqslWindows : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        if (!fake.Ok())
            GTEST_SKIP() << "sin servidor de pruebas";
        // The user is stored in small letters and expected in capitals in the field and in the
        // request. The password has a space, which must travel as %20.
        grabakey(RutaConfig(), QStringLiteral("MyeQSLUser"), QStringLiteral("30at001"));
        orv::GrabaSecreto(QStringLiteral("MyeQSLPass"), QStringLiteral("p w"));
        // The session token is a global, so it is emptied before and after each test to keep one
        // login from leaking into the next.
        TokenMyeQSL.clear();
        login = std::make_unique<TForm30>();
        Form30 = login.get();
        Form31 = &gestor;
        Form32 = &visor;
        PonerLog(host.grid, {{QStringLiteral("00001"), QStringLiteral("30AT001"), QStringLiteral("18:30"),
                              QStringLiteral("2024/03/09"), QStringLiteral("11M"), QStringLiteral("FM")}});
    }
    void TearDown() override
    {
        Form30 = nullptr;
        Form31 = nullptr;
        Form32 = nullptr;
        TokenMyeQSL.clear();
    }
    // The reply is largo times the letter k, so the caller decides by length alone whether the
    // login holds. Returns once the manager's timer has stopped and the service threads have
    // ended.
    void Entrar(int largo)
    {
        fake.Ruta(QStringLiteral("GET /remote/login.php"), 200, QByteArray(largo, 'k'));
        login->SpeedButton1Click();
        const qsizetype antes = fake.Peticiones().size();
        ASSERT_TRUE(Esperar([&] { return fake.Peticiones().size() > antes && !gestor.Timer1->isActive(); }));
        ASSERT_TRUE(EsperarHilosServicio(20000));
    }

    FakeClub fake;
    EntornoEqsl entorno{fake};
    FakeEqslHost host;
    HostInstalado instalado{host};
    orv::DialogRecorder cajas;
    Modales modales;
    std::unique_ptr<TForm30> login;
    TForm31 gestor;
    TForm32 visor;
};

TEST_F(MyeqslWindows, LoginTakesOnlyThirtyTwoCharacters)
{
    EXPECT_EQ(login->Edit1->text(), QStringLiteral("30AT001"));
    login->show();
    Entrar(31);
    EXPECT_TRUE(TokenMyeQSL.isEmpty());
    EXPECT_EQ(
        cajas.texts().constLast(),
        QStringLiteral("No puedo conectar a MyeQSL, comprueba tus credenciales o tu conexión a Internet"));
    EXPECT_EQ(host.errorConexion, 1);
    EXPECT_TRUE(
        fake.Peticiones().constLast().ruta.endsWith(QLatin1String("/remote/login.php?c=30AT001&p=p%20w")));

    // The one length accepted: the token is kept whole, the manager is enabled and shows the user,
    // and the login window closes.
    Entrar(32);
    EXPECT_EQ(TokenMyeQSL, QString(32, QLatin1Char('k')));
    EXPECT_TRUE(gestor.SpeedButton1->isEnabled());
    EXPECT_EQ(gestor.Label2->text(), QStringLiteral("30AT001"));
    EXPECT_EQ(host.descargaEditor, 1);
    EXPECT_FALSE(login->isVisible());
    EXPECT_EQ(AccesoMyeQSLGuardado().usuario, QStringLiteral("30AT001"));
    login->FormShow();
    // The login window is hidden by now, so isVisible would be false for any child; isVisibleTo
    // asks whether the label would show along with its window.
    EXPECT_TRUE(login->Label4->isVisibleTo(login.get()));

    // One character too many, tried while a good token is held: the failure must also drop the old
    // session and disable the manager, not just refuse the new one.
    Entrar(33);
    EXPECT_TRUE(TokenMyeQSL.isEmpty());
    EXPECT_FALSE(gestor.SpeedButton1->isEnabled());
}

TEST_F(MyeqslWindows, ListsCardsAndShowsAPicture)
{
    // Puts a token of the accepted length straight in place, so the manager can ask without going
    // through the login.
    TokenMyeQSL = QString(32, QLatin1Char('t'));
    // The reply has one value per line, so the empty strings keep the later values on their own
    // lines. Values 1830 and 20240309 come back joined, date first, as 20240309 1830.
    QStringList respuesta{QStringLiteral("1"),
                          QStringLiteral("30AT001"),
                          QStringLiteral("14AT002"),
                          QStringLiteral("1830"),
                          QStringLiteral("20240309"),
                          QStringLiteral("59"),
                          QStringLiteral("57"),
                          QStringLiteral("Saludos"),
                          QString(),
                          QStringLiteral("CB"),
                          QString(),
                          QStringLiteral("FM"),
                          QString(),
                          QString()};
    fake.Ruta(QStringLiteral("GET /remote/getinbox2.php"), 200, respuesta.join(QLatin1Char('\n')).toUtf8());
    gestor.show();
    gestor.SpeedButton1Click();
    ASSERT_TRUE(Esperar([&] { return !gestor.Ocupado(); }));
    ASSERT_EQ(TarjetasDeLista(gestor.StringGrid1).size(), 1);
    EXPECT_EQ(gestor.StringGrid1.Cells(1, 0), QStringLiteral("20240309 1830"));
    EXPECT_TRUE(fake.Peticiones().constLast().ruta.endsWith(QLatin1String("&fc=orvd")));

    // Here the reply is the picture's address itself, ended by a line break, and the picture is
    // fetched in a second request.
    fake.Ruta(QStringLiteral("GET /remote/getqslfrom2.php"), 200,
              (fake.Url() + QStringLiteral("/img/q.png\n")).toUtf8());
    fake.Ruta(QStringLiteral("GET /img/q.png"), 200, Png(90, 60));
    gestor.StringGrid1.SetRow(0);
    gestor.StringGrid1DblClick();
    ASSERT_TRUE(Esperar([&] { return modales.vistas.contains(QStringLiteral("Form32")); }));
    EXPECT_EQ(visor.Imagen().size(), QSize(90, 60));
    EXPECT_TRUE(fake.Rutas().contains(QStringLiteral("GET /remote/getqslfrom2.php?fr=30AT001&c=30AT001&s=") +
                                      TokenMyeQSL + QStringLiteral("&ut=1830")));

    // A picture that is not a PNG, or an address that is not http(s): the
    // watchdog's report, nothing fetched.
    fake.Ruta(QStringLiteral("GET /img/q.png"), 200, "GIF89a");
    gestor.DescargarTarjeta1Click();
    ASSERT_TRUE(Esperar([&] { return !cajas.requests.isEmpty(); }));
    EXPECT_EQ(cajas.requests.constLast().title, QStringLiteral("ERROR MyeQSL"));
    EXPECT_EQ(cajas.texts().constLast(),
              QStringLiteral("Error recibiendo desde MyeQSL, pruebe más tarde..."));
    EXPECT_EQ(host.bandejas.constLast(), QStringLiteral("OrvDesktop (conexiones)|Se ha perdido la conexión a "
                                                        "MyeQSL, comprueba tu conexión a Internet..."));
    fake.Ruta(QStringLiteral("GET /remote/getqslfrom2.php"), 200, "file:///etc/passwd");
    // Only the request for the address may be added. A count of antes + 1 after the threads end
    // shows that the file address was never followed through the server.
    const qsizetype antes = fake.Peticiones().size();
    gestor.DescargarTarjeta1Click();
    ASSERT_TRUE(Esperar([&] { return cajas.requests.size() == 2; }));
    ASSERT_TRUE(EsperarHilosServicio(20000));
    EXPECT_EQ(fake.Peticiones().size(), antes + 1);

    // Marking: the contact on the card's date and mode.
    gestor.MarcarRecibida1Click();
    EXPECT_EQ(host.grid.Cells(kColEqslRc, 1), QStringLiteral("Y"));
    EXPECT_EQ(cajas.texts().constLast(),
              QStringLiteral("El QSO ha sido marcado como confirmado mediante eQSL..."));

    // An invalid session leaves the list as it was.
    fake.Ruta(QStringLiteral("GET /remote/getlogbook2.php"), 200, "ERROR Session");
    // The one card must still be there after the refused logbook request; emptying the list before
    // the reply is checked would break this.
    gestor.SpeedButton2Click();
    ASSERT_TRUE(Esperar([&] { return !gestor.Ocupado(); }));
    EXPECT_EQ(TarjetasDeLista(gestor.StringGrid1).size(), 1);
}
