// The slave's dialog "IP": an empty address is refused with its message and
// the dialog stays open; a confirmed one writes both settings trimmed.
#include "orv_test.h"

#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "stationlink/ftp_server.h"
#include "stationlink/master_address_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

TEST(DialogoMaestro, RefusesAnEmptyAddressAndStoresAConfirmedOne)
{
    orvtest::TempHome home;
    grabakey({}, "MasterIP", "10.0.0.1");
    grabakey({}, "RemoteLog", "VIEJO");
    orv::DialogRecorder rec;
    TForm50 f;
    f.Preparar(false);
    EXPECT_EQ(f.Edit1->text(), "10.0.0.1");
    EXPECT_EQ(f.Edit2->text(), "VIEJO");

    f.Edit1->setText("   ");
    EXPECT_FALSE(f.Button1Click());
    EXPECT_EQ(rec.texts(), QStringList{"Debes indicar la IP del master."});
    EXPECT_EQ(f.result(), 0);
    EXPECT_EQ(leekey({}, "MasterIP"), "10.0.0.1");

    f.Edit1->setText(" 192.168.1.10 ");
    f.Edit2->clear();
    QTest::keyClicks(f.Edit2, "concurso ");
    EXPECT_EQ(f.Edit2->text(), "CONCURSO ") << "the log box types in capitals";
    EXPECT_TRUE(f.Button1Click());
    EXPECT_EQ(f.result(), int(QDialog::Accepted));
    EXPECT_EQ(leekey({}, "MasterIP"), "192.168.1.10");
    EXPECT_EQ(leekey({}, "RemoteLog"), "CONCURSO");
}

// config.ini is Windows-1252: an address or log name it cannot hold is
// refused with the field and the characters named, the box marked, and
// neither setting written.
TEST(DialogoMaestro, RefusesWhatConfigCannotHold)
{
    orvtest::TempHome home;
    grabakey({}, "MasterIP", "10.0.0.1");
    grabakey({}, "RemoteLog", "VIEJO");
    TForm50 f;
    const struct {
        QLineEdit *caja;
        const char *texto, *mensaje;
    } casos[] = {
        {f.Edit1, "maestro.łódź.example",
         "El campo Dirección IP del Master tiene caracteres que la configuración "
         "no puede guardar: ł ź"},
        {f.Edit2, "CONCURSO ΣΩ",
         "El campo Nombre del Log tiene caracteres que la configuración no puede "
         "guardar: Σ Ω"},
    };
    for (const auto &c : casos) {
        f.Edit1->setText("192.168.1.10");
        f.Edit2->setText("CONCURSO");
        c.caja->setText(QString::fromUtf8(c.texto));
        orv::DialogRecorder rec;
        EXPECT_FALSE(f.Button1Click()) << c.texto;
        EXPECT_EQ(rec.texts(), QStringList{QString::fromUtf8(c.mensaje) +
                                           ". Cámbialos y vuelve a guardar; no se ha guardado."});
        EXPECT_TRUE(c.caja->styleSheet().contains("red")) << c.texto;
        EXPECT_EQ(f.result(), 0);
        EXPECT_EQ(leekey({}, "MasterIP"), "10.0.0.1");
        EXPECT_EQ(leekey({}, "RemoteLog"), "VIEJO");
    }
}

// The club's secret is set beside the master's address: never shown, kept
// when the box is left empty, stored in the credential store when typed,
// and refused (nothing written) when it is the public default.
TEST(DialogoMaestro, SetsTheClubsSecretBesideTheAddress)
{
    orvtest::TempHome home;
    orvtest::ScopedEnv secretos("ORV_SECRETS", QByteArray("file"));
    grabakey({}, "MasterIP", "10.0.0.1");
    TForm50 f;
    f.Preparar(false);
    EXPECT_EQ(f.Edit3->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(f.Edit3->placeholderText().contains("por defecto"));
    EXPECT_TRUE(ClaveEnlacePorDefecto());

    orv::DialogRecorder rec;
    f.Edit3->setText(QString::fromLatin1(kClaveFTPEnlaceDef));
    EXPECT_FALSE(f.Button1Click());
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().at(0).startsWith("Clave del club no guardada: esa es la contraseña por defecto"));
    EXPECT_TRUE(ClaveEnlacePorDefecto());

    rec.requests.clear();
    f.Edit3->setText("corta12");
    EXPECT_FALSE(f.Button1Click());
    ASSERT_EQ(rec.texts().size(), 1);
    EXPECT_TRUE(rec.texts().at(0).startsWith("Clave del club no guardada: la clave del club tiene menos de 8 "
                                             "caracteres"))
        << rec.texts().at(0).toStdString();
    EXPECT_TRUE(ClaveEnlacePorDefecto());

    f.Edit3->setText("clave del club 1");
    EXPECT_TRUE(f.Button1Click());
    EXPECT_EQ(ClaveFTPEnlace(), "clave del club 1");
    EXPECT_FALSE(QString::fromLatin1(orvtest::ReadAll(home.file("config.ini"))).contains("clave del club"));

    TForm50 g;
    g.Preparar(false);
    EXPECT_TRUE(g.Edit3->text().isEmpty()) << "the secret is never shown";
    EXPECT_FALSE(g.Edit3->placeholderText().contains("por defecto"));
    EXPECT_TRUE(g.Button1Click());
    EXPECT_EQ(ClaveFTPEnlace(), "clave del club 1") << "an empty box keeps the one stored";
}
