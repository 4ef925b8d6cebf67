/*
 * Packs the contact and header files of a log folder into one ZIP archive and puts such an archive
 * back into a folder. A backup reads the files into memory, builds the archive there and hands the
 * finished bytes to the atomic writer. A restore works in stages: it reads the entries, drops
 * damaged books, takes a hold on each remaining book and then writes. Each stage passes on what is
 * left of the Entrada list and notes what it dropped in TRestauracion. The two click handlers add
 * the dialogs, and the text functions turn TRestauracion into what the operator reads.
 */
#include "services/backup/disk_backup.h"

#include "logcore/book_lock.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/error_texts.h"
#include "services/backup/copias_host.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace
{

const QString kFiltro = QStringLiteral("Copia de Seguridad Orv Desktop (*.bkz)");
// No log book comes near this; an entry that claims more is not ours.
constexpr zip_uint64_t kEntradaMaxima = zip_uint64_t(1) << 30;
// A header is a hundred short lines; a larger "header" is not one.
constexpr qsizetype kCabeceraMaxima = qsizetype(1) << 20;
// How long a command waits for the background saves still running.
constexpr int kEsperaGuardados = 30000;

// Returns false so that a bool function can report and leave in one statement; functions that
// return a count call it and then return -1 themselves. A null error pointer is allowed and the
// text is then dropped.
bool Falla(QString *error, const QString &texto)
{
    if (error)
        *error = texto;
    return false;
}

// libzip's words, in Spanish for the operator (its own go to the log).
QString TextoZip(zip_error_t *ze)
{
    // The message belongs to ze, so callers build this text before zip_error_fini. The overload
    // for zip_t has the same rule with zip_discard.
    return orv::ErrorParaOperador(QStringLiteral("Copia de seguridad"),
                                  QString::fromLocal8Bit(zip_error_strerror(ze)));
}

QString TextoZip(zip_t *za)
{
    return orv::ErrorParaOperador(QStringLiteral("Copia de seguridad"),
                                  QString::fromLocal8Bit(zip_strerror(za)));
}

// The hourglass while a command works.
struct CursorEspera {
    // An override cursor needs a QApplication. Constructor and destructor make the same test, so
    // each cursor set is matched by one restored, and without a GUI application both do nothing.
    CursorEspera()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~CursorEspera()
    {
        if (qobject_cast<QApplication *>(QCoreApplication::instance()))
            QApplication::restoreOverrideCursor();
    }
};

// An archive with no entries: only the end-of-central-directory record
// (libzip writes no file at all for an empty archive).
QByteArray ZipVacio()
{
    // Four signature bytes and 18 zero bytes make 22, the size of the record when it has no
    // comment. The explicit length 4 keeps the constructor from measuring the literal itself.
    QByteArray b("PK\x05\x06", 4);
    b.append(18, '\0');
    return b;
}

// Builds the archive in memory. False with *error.
bool ArmarZip(const QStringList &nombres, const std::vector<QByteArray> &datos,
              const std::vector<qint64> &fechas, QByteArray &zip, QString *error)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // An empty buffer source that libzip writes into, so the archive never touches the disk here.
    // The caller gets the bytes through zip, which stays unchanged when the function fails.
    zip_source_t *fuente = zip_source_buffer_create(nullptr, 0, 0, &ze);
    if (!fuente) {
        const QString t = TextoZip(&ze);
        zip_error_fini(&ze);
        return Falla(error, t);
    }
    zip_t *za = zip_open_from_source(fuente, ZIP_TRUNCATE, &ze);
    if (!za) {
        const QString t = TextoZip(&ze);
        zip_error_fini(&ze);
        // When the open fails the source still belongs to the caller; after a successful open the
        // archive owns it.
        zip_source_free(fuente);
        return Falla(error, t);
    }
    zip_error_fini(&ze);
    // zip_close and zip_discard give up the archive's reference to the source. The extra reference
    // taken here keeps the written bytes readable after the close, and guarda releases it on each
    // way out.
    zip_source_keep(fuente);
    std::unique_ptr<zip_source_t, decltype(&zip_source_free)> guarda(fuente, &zip_source_free);

    // The three lists run in parallel: nombres, datos and fechas at index i describe one file. The
    // buffers are passed without a copy (last argument 0) and are compressed only in zip_close, so
    // datos must stay alive and unchanged until then.
    for (size_t i = 0; i < datos.size(); ++i) {
        zip_source_t *s = zip_source_buffer(za, datos[i].constData(), zip_uint64_t(datos[i].size()), 0);
        const QByteArray nombre = nombres.at(qsizetype(i)).toUtf8();
        const zip_int64_t idx = s ? zip_file_add(za, nombre.constData(), s, ZIP_FL_ENC_UTF_8) : -1;
        if (idx < 0) {
            // A source that was not added still belongs to this function; once zip_file_add
            // succeeds the archive owns it and it must not be freed here.
            if (s)
                zip_source_free(s);
            const QString t = TextoZip(za);
            zip_discard(za);
            return Falla(error, t);
        }
        if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 0) != 0 ||
            zip_file_set_mtime(za, zip_uint64_t(idx), time_t(fechas[i]), 0) != 0) {
            const QString t = TextoZip(za);
            zip_discard(za);
            return Falla(error, t);
        }
    }
    if (zip_close(za) != 0) {
        const QString t = TextoZip(za);
        // A failed zip_close leaves the archive open, so it has to be discarded, after its error
        // text has been taken.
        zip_discard(za);
        return Falla(error, t);
    }

    if (zip_source_open(fuente) != 0)
        return Falla(error, QStringLiteral("no se pudo leer el archivo creado"));
    // The length is found by seeking to the end; the position must go back to the start before the
    // read, or nothing would be read.
    zip_source_seek(fuente, 0, SEEK_END);
    const zip_int64_t tam = zip_source_tell(fuente);
    zip_source_seek(fuente, 0, SEEK_SET);
    QByteArray out;
    if (tam > 0) {
        out.resize(qsizetype(tam));
        if (zip_source_read(fuente, out.data(), zip_uint64_t(tam)) != tam) {
            zip_source_close(fuente);
            return Falla(error, QStringLiteral("no se pudo leer el archivo creado"));
        }
    }
    zip_source_close(fuente);
    zip = out;
    return true;
}

bool EsEnlace(zip_t *za, zip_uint64_t i)
{
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    // Attributes that cannot be read count as "not a link". For entries made on Unix the upper 16
    // bits hold the file mode: 0xA1FF0000 gives 0xA1FF, whose type bits 0xA000 are those of a
    // symbolic link.
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attr) != 0)
        return false;
    return opsys == ZIP_OPSYS_UNIX && ((attr >> 16) & S_IFMT) == S_IFLNK;
}

struct Entrada {
    QString nombre;
    QByteArray datos;
};

// Reads a regular file of the folder itself, never what a link in it
// points at (which may lie anywhere on the disk).
bool LeerFicheroPropio(const QString &ruta, QByteArray &datos, QString &error)
{
    // O_NOFOLLOW makes the open itself fail with ELOOP when the last part of the path is a link,
    // so a name that turned into a link after the folder was listed is still caught.
    const int fd = ::open(QFile::encodeName(ruta).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = errno == ELOOP ? QStringLiteral("es un enlace") : orv::TextoErrno(errno);
        return false;
    }
    struct stat st {
    };
    // The check is made on the open descriptor, so it concerns the very file that is read below
    // and not whatever the path names by then.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = QStringLiteral("no es un fichero normal");
        return false;
    }
    QFile f;
    // Once this succeeds, f owns the descriptor and closes it. If it fails the descriptor is still
    // ours and must be closed by hand.
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        error = orv::TraducirErrorSistema(f.errorString());
        return false;
    }
    datos = f.readAll();
    // readAll returns what it got even when a read fails, so a short file can be told from a whole
    // one only by the error state.
    if (f.error() != QFileDevice::NoError) {
        error = orv::TraducirErrorSistema(f.errorString());
        return false;
    }
    return true;
}

// The book a file belongs to: its name without the extension, in any case.
QString LibroDe(const QString &nombre)
{
    // Both extensions have four characters, so "DIARIO.lbk" and "diario.LBH" both give "diario".
    // For a refused name shorter than that the count is negative and QString::left returns the
    // whole name.
    return nombre.left(nombre.size() - 4).toLower();
}

} // namespace

QString NombreCopiaPropuesto(const QDateTime &local, const QLocale &locale)
{
    // With a date format of d/M/yy and a time format of "HH:mm:ss t", 5 March 2024 at 14:07:09
    // gives "5/3/24 14:07:09" and in the end "CopiaSeguridad_5324_140709.bkz". Slashes and colons
    // have to go because the result is offered as a file name.
    QString sello = locale.toString(local.date(), locale.dateFormat(QLocale::ShortFormat));
    if (local.time() != QTime(0, 0)) {
        // The long time format without the time zone, as a time of day.
        QString formato = locale.timeFormat(QLocale::LongFormat);
        formato.remove(QRegularExpression(QStringLiteral("\\(?\\bt+\\b\\)?")));
        sello += QLatin1Char(' ') + locale.toString(local.time(), formato.trimmed());
    }
    sello.remove(QLatin1Char('/'));
    sello.remove(QLatin1Char(':'));
    sello.replace(QLatin1Char(' '), QLatin1Char('_'));
    return QStringLiteral("CopiaSeguridad_") + sello + QStringLiteral(".bkz");
}

// QDir compares name filters without regard to case by default, so "DIARIO.LBK" is found as well.
QStringList FicherosDeCopia(const QString &carpetaLogs)
{
    // Links are left out: one pointing outside "logs" would put a file of
    // elsewhere into the archive.
    return QDir(carpetaLogs)
        .entryList({QStringLiteral("*.lbh"), QStringLiteral("*.lbk")}, QDir::Files | QDir::NoSymLinks,
                   QDir::Name | QDir::IgnoreCase);
}

int CrearCopiaLibros(const QString &carpetaLogs, const QString &archivo, QString *error)
{
    const QStringList nombres = FicherosDeCopia(carpetaLogs);
    std::vector<QByteArray> datos;
    std::vector<qint64> fechas;
    // One file that cannot be read ends the backup before the target is touched, so an archive is
    // not written with a book silently left out.
    for (const QString &n : nombres) {
        const QString ruta = QDir(carpetaLogs).filePath(n);
        QByteArray bytes;
        QString fallo;
        if (!LeerFicheroPropio(ruta, bytes, fallo)) {
            Falla(error, QStringLiteral("no se pudo leer %1 (%2)").arg(n, fallo));
            return -1;
        }
        datos.push_back(bytes);
        fechas.push_back(QFileInfo(ruta).lastModified().toSecsSinceEpoch());
    }
    QByteArray zip;
    if (nombres.isEmpty())
        zip = ZipVacio();
    else if (!ArmarZip(nombres, datos, fechas, zip, error))
        return -1;
    QString fallo;
    if (!orv::WriteFileAtomic(archivo, zip, &fallo)) {
        Falla(error, fallo);
        return -1;
    }
    // An empty folder gives 0, which is a success with an empty archive; callers must test for a
    // negative number.
    return int(nombres.size());
}

bool EntradaDeCopiaValida(const QString &nombre)
{
    // Five characters are the least that leave one for the book name before the extension, which
    // LibroDe relies on when it cuts four.
    if (nombre.size() < 5 || nombre.size() > 255)
        return false;
    // Separators and the colon would let a name reach another folder or drive once it is joined to
    // the log folder. The checks below also refuse hidden names and control characters, and ".."
    // anywhere, so "DIARIO..lbk" is refused too.
    if (nombre.contains(QLatin1Char('/')) || nombre.contains(QLatin1Char('\\')) ||
        nombre.contains(QLatin1Char(':')))
        return false;
    if (nombre.startsWith(QLatin1Char('.')) || nombre.contains(QStringLiteral("..")))
        return false;
    for (const QChar c : nombre)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    return nombre.endsWith(QStringLiteral(".lbk"), Qt::CaseInsensitive) ||
           nombre.endsWith(QStringLiteral(".lbh"), Qt::CaseInsensitive);
}

bool ContenidoDeCopiaValido(const QString &nombre, const QByteArray &datos)
{
    if (nombre.endsWith(QStringLiteral(".lbk"), Qt::CaseInsensitive)) {
        // A file the program could have written: nothing but text (no NUL
        // byte), and nothing but line ends after its last cell.
        if (datos.contains('\0'))
            return false;
        TStringGrid grid(0, 0);
        const LbkReadResult r = DecodeLbk(datos, grid);
        // Titles and entry row at least, as every contact file has.
        return r.ok && !r.restoAjeno && grid.ColCount() >= 2 && grid.RowCount() >= 2;
    }
    // A header must be non-empty and end in a line end, which also catches one cut off in the
    // middle of a line.
    if (datos.isEmpty() || datos.size() > kCabeceraMaxima || !(datos.endsWith('\n') || datos.endsWith('\r')))
        return false;
    for (const char c : datos) {
        // Where char is signed, a byte such as 0xF1 would be -15 and count as a control character;
        // the cast keeps accented letters valid.
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\r' && b != '\n' && b != '\t') || b == 0x7F)
            return false;
    }
    return true;
}

bool RestaurarCopiaLibros(const QString &archivo, const QString &carpetaLogs, TRestauracion &resultado,
                          QString *error)
{
    // Clears what an earlier call left, so the lists describe this restore alone, also when it
    // fails.
    resultado = TRestauracion();
    const QString noValida = QStringLiteral("El archivo elegido no es una copia de seguridad válida");
    int codigo = 0;
    zip_t *za = zip_open(QFile::encodeName(archivo).constData(), ZIP_RDONLY, &codigo);
    if (!za) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, codigo);
        const QString t = TextoZip(&ze);
        zip_error_fini(&ze);
        return Falla(error, noValida + QStringLiteral(" (") + t + QStringLiteral(")."));
    }
    // zip_discard closes the archive without writing to it, on every return from here on.
    std::unique_ptr<zip_t, decltype(&zip_discard)> cierre(za, &zip_discard);

    // Every entry is read and checked before anything is written.
    std::vector<Entrada> entradas;
    const zip_int64_t total = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < total; ++i) {
        const auto idx = zip_uint64_t(i);
        const char *n = zip_get_name(za, idx, ZIP_FL_ENC_GUESS);
        const QString nombre = n ? QString::fromUtf8(n) : QString();
        // A refused name does not stop the restore: it is noted and the loop goes on. An
        // unreadable entry with a valid name, further down, ends the whole restore instead.
        if (!n || !EntradaDeCopiaValida(nombre) || EsEnlace(za, idx)) {
            resultado.rechazados << nombre;
            resultado.motivos << QStringLiteral("no es un fichero de un libro de guardia (.lbk o .lbh)");
            continue;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        // The size is the archive's own claim and is used below to allocate memory, so it must be
        // present and within kEntradaMaxima (2^30 bytes) first.
        if (zip_stat_index(za, idx, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kEntradaMaxima)
            return Falla(error, noValida + QStringLiteral(": la entrada %1 no se puede leer.").arg(nombre));
        zip_file_t *zf = zip_fopen_index(za, idx, 0);
        if (!zf)
            return Falla(
                error,
                noValida +
                    QStringLiteral(": la entrada %1 no se puede leer (%2).").arg(nombre, TextoZip(za)));
        QByteArray datos(qsizetype(st.size), Qt::Uninitialized);
        zip_int64_t leidos = 0;
        // zip_fread may deliver less than was asked for, so it is repeated until the claimed size
        // is reached; an error or an early end leaves leidos short.
        while (zip_uint64_t(leidos) < st.size) {
            const zip_int64_t r = zip_fread(zf, datos.data() + leidos, st.size - zip_uint64_t(leidos));
            if (r <= 0)
                break;
            leidos += r;
        }
        // Asking for one byte more must give 0. That shows the entry is no longer than it claims,
        // and it takes libzip to the end of the data, where it checks the CRC.
        char sobra = 0;
        const bool completa = zip_uint64_t(leidos) == st.size && zip_fread(zf, &sobra, 1) == 0;
        const bool cerrada = zip_fclose(zf) == 0;
        if (!completa || !cerrada)
            return Falla(error, noValida + QStringLiteral(": la entrada %1 está dañada.").arg(nombre));
        entradas.push_back({nombre, datos});
    }

    // An entry that is not what its name says is refused, and with it the
    // other file of its book, so that a book never mixes two states.
    QMap<QString, QString> librosMalos; // book -> its damaged entry
    // Marks books first and filters afterwards, because the damaged file may come after its good
    // partner. If DIARIO.lbk is damaged, DIARIO.lbh is refused as well, whichever comes first.
    for (const Entrada &e : entradas)
        if (!ContenidoDeCopiaValido(e.nombre, e.datos))
            librosMalos.insert(LibroDe(e.nombre), e.nombre);
    if (!librosMalos.isEmpty()) {
        std::vector<Entrada> buenas;
        for (Entrada &e : entradas) {
            const auto malo = librosMalos.constFind(LibroDe(e.nombre));
            if (malo == librosMalos.constEnd()) {
                buenas.push_back(std::move(e));
                continue;
            }
            resultado.rechazados << e.nombre;
            resultado.motivos << (malo.value() == e.nombre
                                      ? QStringLiteral("está dañado en la copia")
                                      : QStringLiteral(
                                            "el otro fichero de su libro (%1) está dañado en la copia")
                                            .arg(malo.value()));
        }
        entradas = std::move(buenas);
    }

    // The folder is created only when something is left to restore.
    if (!entradas.empty() && !QDir().mkpath(carpetaLogs))
        return Falla(error, QStringLiteral("No se puede crear la carpeta %1").arg(carpetaLogs));
    // A file that differs only in letter case is the same log book (names
    // kept from a case-insensitive file system).
    const QStringList existentes = QDir(carpetaLogs).entryList(QDir::Files | QDir::Hidden);
    // An exact name wins; otherwise a file that matches apart from case is replaced. With
    // "diario.lbk" in the folder, the entry "DIARIO.lbk" goes to "diario.lbk" and no second file
    // appears.
    const auto destino = [&](const QString &nombre) {
        if (!existentes.contains(nombre))
            for (const QString &e : existentes)
                if (e.compare(nombre, Qt::CaseInsensitive) == 0)
                    return QDir(carpetaLogs).filePath(e);
        return QDir(carpetaLogs).filePath(nombre);
    };

    // A book that another program of this folder has open stays as it is:
    // that program would write its own copy over it, or lose its additions.
    // Every other book is held from here until its files are written.
    std::vector<std::unique_ptr<EscrituraDeLibro>> retenciones;
    {
        QSet<QString> vistos;
        QHash<QString, QString> ajenos; // book -> where it is open
        std::vector<Entrada> libres;
        for (Entrada &e : entradas) {
            const QString libro = LibroDe(e.nombre);
            // The hold is taken once per book, at its first entry, and on the path of the ".lbk"
            // even if that entry is the ".lbh". The second file of the book then follows the
            // decision already made.
            if (!vistos.contains(libro)) {
                vistos.insert(libro);
                const QString lbk = destino(e.nombre.left(e.nombre.size() - 4) + QStringLiteral(".lbk"));
                auto escritura = std::make_unique<EscrituraDeLibro>(lbk);
                if (escritura->Permitida()) {
                    retenciones.push_back(std::move(escritura));
                } else {
                    const QString lugar = LugarDelLibroRetenido(lbk);
                    ajenos.insert(libro, lugar);
                    resultado.retenidos << e.nombre.left(e.nombre.size() - 4);
                    resultado.lugares << lugar;
                }
            }
            if (ajenos.contains(libro)) {
                resultado.rechazados << e.nombre;
                resultado.motivos << QStringLiteral("está abierto ") + ajenos.value(libro);
            } else {
                libres.push_back(std::move(e));
            }
        }
        entradas = std::move(libres);
    }

    // A background save that ended after the loop could put its own data over a restored file. The
    // wait comes before the lock, since a save that needed the lock could not finish while it is
    // held here.
    EsperarGuardadosPendientes(kEsperaGuardados);
    std::lock_guard<std::mutex> lock(LogFileWriteLock());
    for (const Entrada &e : entradas) {
        const QString ruta = destino(e.nombre);
        QString fallo;
        // The first failure ends the loop and nothing is rolled back. If the third of five writes
        // fails, two files stay replaced and are listed, so the caller must look at restaurados
        // even when the result is false.
        if (!orv::WriteFileAtomic(ruta, e.datos, &fallo))
            return Falla(error, QStringLiteral("No se pudo escribir %1: %2").arg(e.nombre, fallo));
        if (!resultado.restaurados.contains(ruta))
            resultado.restaurados << ruta;
    }
    return true;
}

void CrearCopiadeSeguridaddetodo1Click(CopiasHost &host)
{
    const QString archivo =
        host.ElegirArchivoGuardar(QStringLiteral("Guardar Copia de Seguridad"), kFiltro,
                                  QStringLiteral("bkz"), NombreCopiaPropuesto(orv::NowLocal()));
    if (archivo.isEmpty())
        return;
    QString error;
    int n = -1;
    {
        // The inner block ends the hourglass before a message box is shown.
        CursorEspera espera;
        EsperarGuardadosPendientes(kEsperaGuardados);
        n = CrearCopiaLibros(host.CarpetaLogs(), archivo, &error);
    }
    if (n < 0) {
        orv::ShowError(QStringLiteral("No se pudo crear la copia de seguridad: ") + error);
        return;
    }
    orv::ShowMessage(QStringLiteral("Creada Copia de Seguridad de todos los libros de guardia"));
}

void RecuperarCopiadeSeguridad1Click(CopiasHost &host)
{
    const QString archivo =
        host.ElegirArchivoAbrir(QStringLiteral("Abrir Copia de Segurar Guardada en Disco"), kFiltro);
    if (archivo.isEmpty())
        return;
    if (!orv::AskYesNo(QStringLiteral("¿Estas seguro de PISAR todos los datos actuales con los que se "
                                      "encuentran en la copia de seguridad?")))
        return;
    TRestauracion r;
    QString error;
    bool ok = false;
    {
        CursorEspera espera;
        ok = RestaurarCopiaLibros(archivo, host.CarpetaLogs(), r, &error);
    }
    // Comes before the test of ok, since a failed restore may have replaced files too. The holds
    // on the books ended when RestaurarCopiaLibros returned.
    if (!r.restaurados.isEmpty()) {
        QString reabrir;
        if (!TrasReemplazarLibros(host, r.restaurados, &reabrir))
            orv::ShowWarning(QStringLiteral("No se pudo volver a abrir el libro de guardia abierto: ") +
                             reabrir);
    }
    if (!ok) {
        QString texto = error;
        if (!r.restaurados.isEmpty())
            texto +=
                QStringLiteral("\nSe recuperaron %1 archivos antes del fallo.").arg(r.restaurados.size());
        orv::ShowError(texto);
        return;
    }
    // The restore succeeded but wrote nothing. Books open elsewhere get the full text, which names
    // them; otherwise the fixed message is shown.
    if (r.restaurados.isEmpty()) {
        orv::ShowWarning(r.retenidos.isEmpty()
                             ? QStringLiteral("La copia de seguridad no contiene libros de guardia que se "
                                              "puedan recuperar; no se ha cambiado nada.")
                             : TextoRestauracion(r));
        return;
    }
    host.ActivarMaster();
    orv::ShowMessage(TextoRestauracion(r));
}

QStringList MotivosRestauracion(const TRestauracion &r)
{
    QStringList lineas;
    QSet<QString> retenidos;
    // Adds exactly one line for each book in retenidos, ahead of the others. TextoRestauracion
    // depends on that to split the list by count.
    for (int i = 0; i < r.retenidos.size(); ++i) {
        const QString &libro = r.retenidos.at(i);
        retenidos.insert(libro.toLower());
        lineas << QStringLiteral("%1 no se recupera: está abierto %2. Ciérralo allí y vuelve a recuperar la "
                                 "copia para traerlo.")
                      .arg(libro, r.lugares.value(i, QStringLiteral("en otro OrvDesktop que usa esta misma "
                                                                    "carpeta")));
    }
    // Entries of held books are in rechazados too; they are skipped because the sentence above
    // already covers them.
    for (int i = 0; i < r.rechazados.size(); ++i)
        if (!retenidos.contains(LibroDe(r.rechazados[i])))
            lineas << QStringLiteral("%1: %2").arg(r.rechazados[i], r.motivos.value(i));
    return lineas;
}

QString TextoRestauracion(const TRestauracion &r)
{
    // A held book always has at least one entry in rechazados, so this early return cannot hide
    // one.
    if (r.rechazados.isEmpty())
        return QStringLiteral("Recuperados todos los libros de guardia de la Copia de Seguridad");
    // Counts books and not files: DIARIO.lbk, DIARIO.lbh and CONCURSO.lbk are three paths but two
    // books.
    QSet<QString> libros;
    for (const QString &ruta : r.restaurados)
        libros.insert(LibroDe(QFileInfo(ruta).fileName()));
    QString texto;
    if (libros.isEmpty())
        texto = QStringLiteral("No se ha recuperado ningún libro de guardia de la Copia de Seguridad.");
    else if (libros.size() == 1)
        texto = QStringLiteral("Recuperado 1 libro de guardia de la Copia de Seguridad.");
    else
        texto =
            QStringLiteral("Recuperados %1 libros de guardia de la Copia de Seguridad.").arg(libros.size());
    const QStringList motivos = MotivosRestauracion(r);
    const qsizetype retenidos = r.retenidos.size();
    if (retenidos > 0)
        texto += QStringLiteral("\n\n") + motivos.mid(0, retenidos).join(QLatin1Char('\n'));
    if (motivos.size() > retenidos)
        texto += QStringLiteral("\n\nNo se ha recuperado:\n- ") +
                 motivos.mid(retenidos).join(QStringLiteral("\n- "));
    return texto;
}
