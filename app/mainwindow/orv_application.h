// The program's application object: every event goes through notify(), so
// an exception that leaves any handler is recorded by AppException and the
// program carries on instead of ending.
#pragma once

#include <QApplication>
#include <QString>

class OrvApplication : public QApplication
{
  public:
    OrvApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// Loads Qt's own Spanish texts (the standard buttons "&Sí", "&No",
// "Aceptar", "Cancelar" and the texts of Qt's dialogs) from qtbase_es.qm in
// `carpeta`, by default Qt's translations folder, in place of any loaded
// before. False when the file is missing or unreadable: Qt then keeps its
// English texts and nothing else changes.
bool InstalarTraduccionesQt(const QString &carpeta = QString());
