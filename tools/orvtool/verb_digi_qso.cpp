// orvtool digi-qso: a keyboard-mode contact worked in the digital modes
// window, offscreen, from the received text to the log book.
//   orvtool digi-qso LIBRO [ACCIÓN ...]
// The program folder is ORV_HOME. The whole program starts with its
// windows; the modem engines run on silence instead of the sound card.
// Log book LIBRO is opened, or created as an everyday book through the
// log-book settings' creation when it does not exist. The digital modes
// window is shown and the actions run in order:
//   CBMode=N          picks item N of the mode list
//   Frecuencia=TEXTO  picks the band preset TEXTO ("14080.000 RTTY")
//   Recibe=TEXTO      each character received by the main engine ("\r" a CR)
//   Doble=PALABRA     selects the first PALABRA of the receive terminal and
//                     double-clicks it
//   Edit2=TEXTO ... Edit7=TEXTO
//                     a contact field: entered, typed, key released, left
//   Anadir            "Añadir QSO"
// Every message box is answered with OK (a question with Yes) and printed
// as "mensaje: TEXTO".
// At the end the window is closed, the background save waited for, and
// "contactos: N" printed (the contacts in the open log book).
#include "verbs.h"

#include "digimodes/digimodes_window.h"
#include "logbooks/open_log_book.h"
#include "logbooks/settings_dialog.h"
#include "logcore/log_save.h"
#include "mainwindow/main_window.h"
#include "mainwindow/main_window_services.h"
#include "mainwindow/main_window_startup.h"
#include "mainwindow/placeholders.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/program_folder.h"
#include "platform/settings_store.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>

#include <cstdio>

namespace
{

const char *const kUso =
    "LIBRO [CBMode=N] [Frecuencia=TEXTO] [Recibe=TEXTO] [Doble=PALABRA] [Edit2=TEXTO ... "
    "Edit7=TEXTO] [Anadir] ...";

// The program's services without the periodic work that would reach the
// network.
struct TServiciosHerramienta : TServiciosPrograma {
    void ArrancarMantenimientoSesiones() override {}
    void ArrancarModosDigitales() override {}
};

void Procesar(int ms)
{
    QDeadlineTimer fin(ms);
    while (!fin.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
}

void Mensaje(const QString &texto)
{
    std::printf("mensaje: %s\n", qUtf8Printable(texto));
    std::fflush(stdout);
}

bool AbrirOCrear(const QString &libro, QString *error)
{
    const QString cabecera = orv::ProgramFile(QStringLiteral("logs/") + libro + QStringLiteral(".lbh"));
    if (QFile::exists(cabecera))
        return AbreLog(libro, error);
    if (!Form4) {
        *error = QStringLiteral("la ventana de configuración del log no existe");
        return false;
    }
    Form4->PrepararNuevo();
    Form4->Edit1->setText(libro.toUpper());
    QString propio = leekey(QString(), QStringLiteral("Callsign")).trimmed().toUpper();
    Form4->Edit3->setText(propio.isEmpty() ? libro.toUpper() : propio);
    Form4->SpeedButton1Click();
    if (!QFile::exists(
            orv::ProgramFile(QStringLiteral("logs/") + libro.toUpper() + QStringLiteral(".lbh")))) {
        *error = QStringLiteral("no se pudo crear el log");
        return false;
    }
    return true;
}

QLineEdit *Campo(TForm11_64 &w, const QString &nombre)
{
    return w.findChild<QLineEdit *>(nombre);
}

bool Accion(TForm11_64 &w, const QString &accion)
{
    const int igual = int(accion.indexOf(QLatin1Char('=')));
    const QString clave = igual < 0 ? accion : accion.left(igual);
    QString valor = igual < 0 ? QString() : accion.mid(igual + 1);
    if (clave == QLatin1String("CBMode") && igual > 0) {
        bool ok = false;
        const int n = valor.toInt(&ok);
        if (!ok || n < 0 || n >= w.CBMode->count())
            return false;
        w.CBMode->setCurrentIndex(n);
        w.CBModeChange();
        return true;
    }
    if (clave == QLatin1String("Frecuencia") && igual > 0) {
        const int i = w.Frecuencia->findText(valor);
        if (i < 0)
            return false;
        w.Frecuencia->setCurrentIndex(i);
        w.FrecuenciaChange();
        return true;
    }
    if (clave == QLatin1String("Recibe") && igual > 0) {
        valor.replace(QStringLiteral("\\r"), QStringLiteral("\r"));
        for (const QChar ch : valor)
            w.VARIRxChar(0, QString(ch));
        return true;
    }
    if (clave == QLatin1String("Doble") && igual > 0) {
        const int at = int(w.RichEdit1->toPlainText().indexOf(valor));
        if (at < 0 || valor.isEmpty())
            return false;
        QTextCursor c(w.RichEdit1->document());
        c.setPosition(at);
        c.setPosition(at + int(valor.size()), QTextCursor::KeepAnchor);
        w.RichEdit1->setTextCursor(c);
        w.RichEdit1DblClick();
        return true;
    }
    if (accion == QLatin1String("Anadir")) {
        w.SpeedButton8->click();
        return true;
    }
    if (QLineEdit *e = igual > 0 ? Campo(w, clave) : nullptr;
        e && clave.size() == 5 && clave.startsWith(QLatin1String("Edit")) && clave[4] >= QLatin1Char('2') &&
        clave[4] <= QLatin1Char('7')) {
        if (e == w.Edit2)
            w.Edit2Enter();
        e->setText(valor.toUpper());
        if (e == w.Edit2) {
            w.Edit2KeyUp();
            w.Edit2Exit();
        } else if (e == w.Edit7) {
            w.Edit7KeyUp();
            w.Edit7Exit();
        }
        return true;
    }
    return false;
}

int run(const QStringList &args)
{
    if (args.isEmpty()) {
        std::fprintf(stderr, "uso: orvtool digi-qso %s\n", kUso);
        return 2;
    }
    const QString libro = args.first();
    TServiciosHerramienta servicios;
    SetServiciosForTests(&servicios);
    orv::SetDialogHook([](const orv::DialogRequest &r) {
        Mensaje(r.text);
        return static_cast<int>(r.kind == orv::DialogKind::Question ? orv::BtnYes : orv::BtnOk);
    });
    SetModalHookForTests([](QWidget *) { return 0; });
    SetOpenUrlHookForTests([](const QString &) {});
    SetArgumentosPrograma({});

    int rc = 0;
    if (!CrearVentanasPrograma(0) || !Form1 || !Form11_64) {
        std::fprintf(stderr, "digi-qso: el programa no arrancó\n");
        rc = 1;
    } else {
        Form1->show();
        Procesar(50);
        QString error;
        if (!AbrirOCrear(libro, &error)) {
            std::fprintf(stderr, "digi-qso: no se pudo abrir el log \"%s\": %s\n", qUtf8Printable(libro),
                         qUtf8Printable(error));
            rc = 1;
        }
        TForm11_64 &w = *Form11_64;
        // The engines hear silence and play into nothing.
        for (TKalvi *k : {w.VARI, w.VARI2, w.VARI3})
            k->Engine()->SetSoundFiles(QString(), QString());
        w.AbrirMenuDatos = [](const QPoint &) {};
        w.AbrirMenuMemoria = [](const QPoint &) {};
        w.show();
        Procesar(50);
        for (int i = 1; rc == 0 && i < args.size(); ++i) {
            if (!Accion(w, args[i])) {
                std::fprintf(stderr, "digi-qso: acción desconocida o no válida: %s\n",
                             qUtf8Printable(args[i]));
                rc = 2;
            }
            Procesar(20);
        }
        Procesar(100);
        EsperarGuardadosPendientes(10000);
        w.close();
        Procesar(50);
        std::printf("contactos: %d\n", std::max(0, Form1->StringGrid1.RowCount() - 2));
        std::fflush(stdout);
    }
    DestruirVentanasPrograma();
    SetModalHookForTests(nullptr);
    SetOpenUrlHookForTests(nullptr);
    orv::SetDialogHook(nullptr);
    SetServiciosForTests(nullptr);
    return rc;
}

const OrvVerb reg("digi-qso", kUso, run, true);

} // namespace
