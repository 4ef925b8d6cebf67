// The service windows store what the operator typed in config.ini, which is
// Windows-1252: a user name or comment with a character it cannot hold is
// refused with the field's name and the characters, the box marked, and
// config.ini left as it was (it used to get "?" in their place).
#include "orv_test.h"

#include "platform/dialogs.h"
#include "platform/settings_store.h"
#include "services/callbook/callbook_windows.h"
#include "services/club/club_login_window.h"
#include "services/dxcluster.h"
#include "services/eqsl/eqsl_windows.h"
#include "services/eqsl/myeqsl_windows.h"
#include "services/nimbalog/nimbalog_window.h"

#include <QLineEdit>

#include <functional>
#include <memory>

namespace
{

// The search goes down through nested child widgets and matches the Qt object name, so a renamed
// box gives null here and not a compile error.
QLineEdit *Caja(QWidget *w, const char *nombre)
{
    return w->findChild<QLineEdit *>(QLatin1String(nombre));
}

// Gives back a function that makes the window, not the window itself, so each one is built when
// its row's turn comes in the loop. The preparation takes the real type T to reach members such as
// Edit2, and is copied into the lambda because it runs after this call has returned.
template <class T> std::function<std::unique_ptr<QWidget>()> Abrir(std::function<void(T &)> preparar = {})
{
    return [preparar] {
        auto w = std::make_unique<T>();
        if (preparar)
            preparar(*w);
        return std::unique_ptr<QWidget>(std::move(w));
    };
}

// One save button tried with one box. The type that guardar casts to has to be the one abrir
// builds, as the static_cast checks nothing. In perdidos the refused characters stand in text
// order with a space between them.
struct Caso {
    const char *campo; // as the message names it
    std::function<std::unique_ptr<QWidget>()> abrir;
    const char *caja;
    std::function<void(QWidget *)> guardar;
    const char *texto, *perdidos;
    const char *clave; // the setting written when the text fits; null when saving goes on to the network
};

TEST(TextoDeConfiguracion, ServiceWindowsRefuseWhatConfigCannotHold)
{
    orvtest::TempHome home;
    orvtest::ScopedEnv secrets{"ORV_SECRETS", QByteArray("file")};
    // The loopback address keeps a request on this machine if a save gets past the check. The
    // write also puts a key in config.ini before the first comparison.
    grabakey(RutaConfig(), QStringLiteral("OrvApiURL"), QStringLiteral("https://127.0.0.1:1/api"));

    // Several texts mix letters that fit with letters that do not, so the message has to pick them
    // out: in "SP5Ś€Ω" the euro sign exists in Windows-1252 and "Ś Ω" is expected, and the ö of
    // "Gösta Ğ" is not named either.
    const Caso casos[] = {
        {"Usuario del DX Cluster", Abrir<TForm33>(), "Edit2",
         [](QWidget *w) { static_cast<TForm33 *>(w)->SpeedButton1Click(); }, "EA1ŁÓD", "Ł", nullptr},
        {"Usuario de QRZ.com", Abrir<TForm20>([](TForm20 &f) { f.Edit2->setText("clave"); }), "Edit1",
         [](QWidget *w) { static_cast<TForm20 *>(w)->SpeedButton1Click(); }, "Łukasz", "Ł", nullptr},
        {"Usuario de HamQTH", Abrir<TFormHamQTH>([](TFormHamQTH &f) { f.Edit2->setText("clave"); }), "Edit1",
         [](QWidget *w) { static_cast<TFormHamQTH *>(w)->SpeedButtonGuardarClick(); }, "SP5Ś€Ω", "Ś Ω",
         "HamQTHUser"},
        {"Usuario de HamQTH", Abrir<TFormHamQTH>([](TFormHamQTH &f) { f.Edit2->setText("clave"); }), "Edit1",
         [](QWidget *w) { static_cast<TFormHamQTH *>(w)->SpeedButtonConectarClick(); }, "Дима", "Д и м а",
         nullptr},
        {"Nombre de Usuario", Abrir<TForm21>([](TForm21 &f) { f.Edit2->setText("clave"); }), "Edit1",
         [](QWidget *w) { static_cast<TForm21 *>(w)->SpeedButton1Click(); }, "Gösta Ğ", "Ğ", nullptr},
        {"Indicativo de Acceso", Abrir<TForm25>(), "Edit1",
         [](QWidget *w) { static_cast<TForm25 *>(w)->SpeedButton2Click(); }, "EA1ĄBC", "Ą", "eQSLUser"},
        {"Comentario por defecto en eQSL", Abrir<TForm25>(), "Edit3",
         [](QWidget *w) { static_cast<TForm25 *>(w)->SpeedButton2Click(); }, "73 de Łódź ✓", "Ł ź ✓",
         "eQSLComment"},
        {"Usuario", Abrir<TForm30>(), "Edit1",
         [](QWidget *w) { static_cast<TForm30 *>(w)->SpeedButton1Click(); }, "Ōta", "Ō", nullptr},
        {"Comentario QSL por defecto", Abrir<TForm30>(), "Edit3",
         [](QWidget *w) { static_cast<TForm30 *>(w)->SpeedButton1Click(); }, "Спасибо 73", "С п а с и б о",
         nullptr},
        {"Indicativo", Abrir<TForm58>([](TForm58 &f) {
             // The other two boxes get text that fits, so the one expected message can be about
             // nothing but Edit1.
             f.Edit2->setText("clave");
             f.Edit3->setText("https://127.0.0.1:1/");
         }),
         "Edit1", [](QWidget *w) { static_cast<TForm58 *>(w)->Button1Click(); }, "EA1Ł", "Ł", nullptr},
        {"URL", Abrir<TForm58>([](TForm58 &f) {
             f.Edit1->setText("EA1ABC");
             f.Edit2->setText("clave");
         }),
         "Edit3", [](QWidget *w) { static_cast<TForm58 *>(w)->Button1Click(); }, "https://łog.example/", "ł",
         nullptr},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.campo);
        const std::unique_ptr<QWidget> w = c.abrir();
        QLineEdit *caja = Caja(w.get(), c.caja);
        // A missing box ends the whole test here, since the lines below use the pointer.
        ASSERT_NE(caja, nullptr);
        caja->setText(QString::fromUtf8(c.texto));
        // Read after the window is open and the text is set, so whatever opening it may write is
        // not taken for a change made by saving.
        const QByteArray antes = orvtest::ReadAll(RutaConfig());
        {
            // The recorder lives for one save. Comparing its whole list means exactly one dialog:
            // a second message, or a success notice after the refusal, fails the row.
            orv::DialogRecorder rec;
            c.guardar(w.get());
            EXPECT_EQ(
                rec.texts(),
                QStringList{QStringLiteral("El campo %1 tiene caracteres que la configuración no puede "
                                           "guardar: %2. Cámbialos y vuelve a guardar; no se ha guardado.")
                                .arg(QString::fromUtf8(c.campo), QString::fromUtf8(c.perdidos))});
        }
        // The whole file is compared, so a window that stored its other boxes before finding the
        // bad one fails too.
        EXPECT_EQ(orvtest::ReadAll(RutaConfig()), antes);
        EXPECT_TRUE(caja->styleSheet().contains(QLatin1String("red")));
        // Changing the text takes the mark away; Spanish letters fit and are stored.
        caja->setText(QStringLiteral("Muñoz Güell"));
        // The mark has to go on the edit itself, before the next save.
        EXPECT_FALSE(caja->styleSheet().contains(QLatin1String("red")));
        // Rows without a key stop here, because their second save would pass the check and try to
        // connect.
        if (c.clave) {
            orv::DialogRecorder rec;
            c.guardar(w.get());
            EXPECT_EQ(leekey(RutaConfig(), QLatin1String(c.clave)), QStringLiteral("Muñoz Güell"));
        }
    }
}

} // namespace
