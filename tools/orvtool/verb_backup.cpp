// orvtool backup-create ARCHIVO.bkz | backup-restore ARCHIVO.bkz: the disk
// backup of every log book of the folder "logs". The creation prints the
// number of files archived; the restore prints each file restored and
// "rechazada: NOMBRE" for each entry it refused, says why on the error
// output (once for a book another program holds: "DIARIO no se recupera:
// está abierto en otro OrvDesktop...") and then exits 1.
#include "verbs.h"

#include "logbooks/log_paths.h"
#include "services/backup/disk_backup.h"

#include <QFileInfo>
#include <QTextStream>

static int Crear(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "uso: orvtool backup-create ARCHIVO.bkz\n";
        return 2;
    }
    QString error;
    const int n = CrearCopiaLibros(CarpetaLogs(), args[0], &error);
    if (n < 0) {
        err << "No se pudo crear la copia de seguridad: " << error << "\n";
        return 1;
    }
    out << n << "\n";
    return 0;
}

static int Restaurar(const QStringList &args)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    if (args.size() != 1) {
        err << "uso: orvtool backup-restore ARCHIVO.bkz\n";
        return 2;
    }
    TRestauracion r;
    QString error;
    const bool ok = RestaurarCopiaLibros(args[0], CarpetaLogs(), r, &error);
    for (const QString &ruta : r.restaurados)
        out << QFileInfo(ruta).fileName() << "\n";
    for (const QString &nombre : r.rechazados)
        out << "rechazada: " << nombre << "\n";
    out.flush();
    for (const QString &motivo : MotivosRestauracion(r))
        err << motivo << "\n";
    if (!ok) {
        err << error << "\n";
        return 1;
    }
    if (r.restaurados.isEmpty() && r.retenidos.isEmpty()) {
        err << "La copia de seguridad no contiene libros de guardia que se puedan recuperar.\n";
        return 1;
    }
    return r.rechazados.isEmpty() ? 0 : 1;
}

static const OrvVerb regCrear("backup-create", "ARCHIVO.bkz", Crear);
static const OrvVerb regRestaurar("backup-restore", "ARCHIVO.bkz", Restaurar);
