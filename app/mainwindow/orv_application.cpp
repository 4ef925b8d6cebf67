/*
 * Wraps the delivery of each event in a guard and gives Qt its Spanish texts. The constructor
 * installs them, since installTranslator needs the application object to exist.
 */
#include "mainwindow/orv_application.h"

#include "platform/diagnostics.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

OrvApplication::OrvApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    InstalarTraduccionesQt();
}

bool OrvApplication::notify(QObject *receiver, QEvent *event)
{
    return NotifyGuarded(receiver, [&] { return QApplication::notify(receiver, event); });
}

bool InstalarTraduccionesQt(const QString &carpeta)
{
    // Owns the installed translator between calls: Qt keeps only a pointer to it, so it is removed
    // before being freed.
    static std::unique_ptr<QTranslator> instalado;
    if (instalado) {
        QCoreApplication::removeTranslator(instalado.get());
        instalado.reset();
    }
    const QString donde = carpeta.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : carpeta;
    auto traductor = std::make_unique<QTranslator>();
    if (!traductor->load(QStringLiteral("qtbase_es"), donde) ||
        !QCoreApplication::installTranslator(traductor.get()))
        return false;
    instalado = std::move(traductor);
    return true;
}
