// The disk backup of all log books: archives read back by Python's
// zipfile, crafted archives that try to write outside "logs", and the two
// commands with a fake main window.
#include "club_test_support.h"
#include "other_program_hold.h"

#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "services/backup/disk_backup.h"

#include <QCryptographicHash>

using clubtest::Lbk;
using clubtest::RunPython;

namespace
{

// GoogleTest builds a new fixture for each test, so every test starts with its own home and an
// empty logs folder.
class CopiaDisco : public ::testing::Test
{
  protected:
    // The fake host is given the same folder that the tests pass to the functions directly, so
    // both ways of calling work on the same files.
    void SetUp() override
    {
        logs_ = home_.file(QStringLiteral("logs"));
        QDir().mkpath(logs_);
        host_.carpeta = logs_;
    }
    QString Log(const QString &n) const { return logs_ + QLatin1Char('/') + n; }
    // A failed ASSERT leaves this helper only; the calling test carries on with the file
    // unwritten.
    void Escribir(const QString &n, const QByteArray &d) { ASSERT_TRUE(orvtest::WriteAll(Log(n), d)); }
    // Hidden files are listed too, so a leftover whose name starts with a dot would show. Folders
    // are not listed, which is why the tests look for those separately.
    QStringList Ficheros() const { return QDir(logs_).entryList(QDir::Files | QDir::Hidden, QDir::Name); }
    bool HayPython() const { return !clubtest::Python().isEmpty(); }

    // An archive made by Python: entries given as name -> data; a name
    // starting with "@" is stored as a symbolic link.
    QString ZipCrafted(const QString &archivo, const QJsonObject &entradas)
    {
        // For a link, create_system 3 says the attributes are Unix ones, and their upper 16 bits
        // hold the file mode: 0o120777 is a symbolic link with all permissions. The entry's data
        // is then the link's target. QJsonObject keeps its keys sorted, so entries go in by name
        // and not in the order the test lists them. Mode "w" replaces an archive already at that
        // path.
        RunPython(QStringLiteral(R"(
import json, sys, zipfile
entries = json.loads(sys.argv[2])
with zipfile.ZipFile(sys.argv[1], "w") as z:
    for name, data in entries.items():
        if name.startswith("@"):
            info = zipfile.ZipInfo(name[1:])
            info.create_system = 3
            info.external_attr = (0o120777 << 16)
            z.writestr(info, data)
        else:
            z.writestr(name, data)
)"),
                  {archivo, QString::fromUtf8(QJsonDocument(entradas).toJson(QJsonDocument::Compact))});
        return archivo;
    }

    orvtest::TempHome home_;
    QString logs_;
    clubtest::FakeClubHost host_;
};

} // namespace

TEST(NombreCopia, DayMonthYearLocaleAndMidnight)
{
    const QLocale gb(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(NombreCopiaPropuesto(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)), gb),
              QStringLiteral("CopiaSeguridad_05032025_140709.bkz"));
    // At exactly midnight the time part is dropped: the name ends after 05032025, with no _000000.
    EXPECT_EQ(NombreCopiaPropuesto(QDateTime(QDate(2025, 3, 5), QTime(0, 0)), gb),
              QStringLiteral("CopiaSeguridad_05032025.bkz"));
    // The Spanish name is not compared whole, just checked for the separators a locale's date and
    // time may bring: a slash would split the path, and a colon is not allowed in Windows file
    // names.
    const QString es =
        NombreCopiaPropuesto(QDateTime(QDate(2025, 3, 5), QTime(14, 7, 9)), QLocale(QLocale::Spanish));
    EXPECT_FALSE(es.contains(QLatin1Char('/')) || es.contains(QLatin1Char(':')) ||
                 es.contains(QLatin1Char(' ')));
}

TEST(EntradaCopia, OnlyPlainLogBookNames)
{
    // The extension counts in either letter case, and accents, spaces and further dots inside the
    // name are accepted.
    for (const char *bueno : {"a.lbk", "A.LBH", "Año 2024.lbk", "x.y.lbh"})
        EXPECT_TRUE(EntradaDeCopiaValida(QString::fromUtf8(bueno))) << bueno;
    // The backslash and the drive prefix are refused on every platform, even where they are
    // ordinary characters in a name. "..lbk" and ".lbk" do end in the right extension, but they
    // begin with a dot, as ".oculto.lbk" does.
    for (const char *malo : {"../x.lbk", "/abs.lbk", "sub/x.lbk", "sub\\x.lbk", "..lbk", ".oculto.lbk",
                             "x.txt", "C:x.lbk", "x.lbk/", "", ".lbk", "a\nb.lbk"})
        EXPECT_FALSE(EntradaDeCopiaValida(QString::fromUtf8(malo))) << malo;
}

TEST_F(CopiaDisco, ArchiveHoldsExactlyTheLogBookFilesDeflated)
{
    if (!HayPython())
        GTEST_SKIP() << "no python3";
    Escribir(QStringLiteral("uno.lbk"), QByteArray(5000, 'x'));
    Escribir(QStringLiteral("uno.lbh"), "cabecera\r\n");
    Escribir(QStringLiteral("DOS.LBK"), "");
    // These three stay out of the archive, each for its own reason: another extension, a log book
    // name with .tmp after it, and a folder that is named like a book. That leaves the three files
    // the count below expects.
    Escribir(QStringLiteral("notas.txt"), "no");
    Escribir(QStringLiteral("uno.lbk.tmp"), "no");
    QDir().mkpath(Log(QStringLiteral("carpeta.lbk")));
    const QString archivo = home_.file(QStringLiteral("copia.bkz"));
    QString error;
    ASSERT_EQ(CrearCopiaLibros(logs_, archivo, &error), 3) << error.toStdString();
    // No temporary file may stay beside the finished archive.
    EXPECT_FALSE(QFileInfo::exists(archivo + QStringLiteral(".tmp")));

    // testzip reads every entry and checks its CRC, giving None when all are sound. The hashes
    // then compare the contents without printing them.
    const QString lista = RunPython(QStringLiteral(R"(
import hashlib, sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    assert z.testzip() is None
    for i in z.infolist():
        print(i.filename, i.compress_type, hashlib.sha1(z.read(i)).hexdigest())
)"),
                                    {archivo});
    const auto sha = [](const QByteArray &d) {
        return QString::fromLatin1(QCryptographicHash::hash(d, QCryptographicHash::Sha1).toHex());
    };
    // 8 is the ZIP method number for deflate, expected even for the empty DOS.LBK. The names carry
    // no folder and come in sorted order, capitals first and uno.lbh before uno.lbk.
    EXPECT_EQ(lista, QStringLiteral("DOS.LBK 8 %1\nuno.lbh 8 %2\nuno.lbk 8 %3\n")
                         .arg(sha(""), sha("cabecera\r\n"), sha(QByteArray(5000, 'x'))));
}

TEST_F(CopiaDisco, EmptyFolderGivesAValidEmptyArchive)
{
    if (!HayPython())
        GTEST_SKIP() << "no python3";
    const QString archivo = home_.file(QStringLiteral("vacia.bkz"));
    QString error;
    // Zero is the number of files stored and not a failure: the archive still has to exist and
    // open as a valid ZIP.
    ASSERT_EQ(CrearCopiaLibros(logs_, archivo, &error), 0);
    EXPECT_EQ(
        RunPython(QStringLiteral("import sys, zipfile\nprint(len(zipfile.ZipFile(sys.argv[1]).namelist()))"),
                  {archivo}),
        QStringLiteral("0\n"));
    TRestauracion r;
    // Restoring from an archive with no entries succeeds and brings nothing back.
    EXPECT_TRUE(RestaurarCopiaLibros(archivo, logs_, r, &error));
    EXPECT_TRUE(r.restaurados.isEmpty());
}

TEST_F(CopiaDisco, RoundTripKeepsOtherBooksAndReplacesSameNames)
{
    if (!HayPython())
        GTEST_SKIP() << "no python3";
    Escribir(QStringLiteral("a.lbk"), Lbk("a-copia"));
    Escribir(QStringLiteral("a.lbh"), "ah-copia\r\n");
    const QString archivo = home_.file(QStringLiteral("c.bkz"));
    ASSERT_EQ(CrearCopiaLibros(logs_, archivo, nullptr), 2);
    // One book is changed and another added after the copy, to tell replacing the same names apart
    // from clearing the folder: a.lbk must go back to "a-copia" while otro.lbk stays.
    Escribir(QStringLiteral("a.lbk"), Lbk("a-cambiado"));
    Escribir(QStringLiteral("otro.lbk"), "otro");
    TRestauracion r;
    QString error;
    ASSERT_TRUE(RestaurarCopiaLibros(archivo, logs_, r, &error)) << error.toStdString();
    // Restored files are given as full paths, while refused ones are given by their entry names.
    EXPECT_EQ(r.restaurados, (QStringList{Log(QStringLiteral("a.lbh")), Log(QStringLiteral("a.lbk"))}));
    EXPECT_TRUE(r.rechazados.isEmpty());
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("a.lbk"))), Lbk("a-copia"));
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("otro.lbk"))), QByteArray("otro"));

    // A book whose name differs only in letter case is the same book.
    Escribir(QStringLiteral("Mixto.lbk"), "viejo");
    // The archive says MIXTO.lbk and the folder has Mixto.lbk. The new content must go into the
    // file already there, under its old spelling, or a file system that tells cases apart would
    // end up with two files for one book.
    ZipCrafted(archivo, QJsonObject{{QStringLiteral("MIXTO.lbk"), QString::fromLatin1(Lbk("nuevo"))}});
    ASSERT_TRUE(RestaurarCopiaLibros(archivo, logs_, r, &error));
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("Mixto.lbk"))), Lbk("nuevo"));
    EXPECT_FALSE(QFileInfo::exists(Log(QStringLiteral("MIXTO.lbk"))));
}

TEST_F(CopiaDisco, CraftedEntriesOutsideLogsAreRefused)
{
    if (!HayPython())
        GTEST_SKIP() << "no python3";
    const QString archivo =
        ZipCrafted(home_.file(QStringLiteral("malo.bkz")),
                   QJsonObject{{QStringLiteral("../x.lbk"), QStringLiteral("fuera")},
                               {QStringLiteral("/tmp/abs.lbk"), QStringLiteral("fuera")},
                               {QStringLiteral("sub/x.lbk"), QStringLiteral("fuera")},
                               {QStringLiteral("@enlace.lbk"), QStringLiteral("/etc/passwd")},
                               {QStringLiteral("leeme.txt"), QStringLiteral("no")}});
    TRestauracion r;
    QString error;
    // Refused entries do not make the call fail. It returns true with nothing restored, so a
    // caller has to look at both lists to know what happened.
    EXPECT_TRUE(RestaurarCopiaLibros(archivo, logs_, r, &error));
    EXPECT_TRUE(r.restaurados.isEmpty());
    // All five are refused: three by their path, the link by its type, and leeme.txt by its
    // extension.
    EXPECT_EQ(r.rechazados.size(), 5);
    EXPECT_TRUE(r.rechazados.contains(QStringLiteral("../x.lbk")));
    EXPECT_TRUE(Ficheros().isEmpty());
    // This is where "../x.lbk" would land if it were joined to the logs folder as it stands.
    EXPECT_FALSE(QFileInfo::exists(home_.file(QStringLiteral("x.lbk"))));
    EXPECT_FALSE(QFileInfo::exists(logs_ + QStringLiteral("/sub")));

    // Through the command: nothing written, the operator told why.
    host_.archivoAbrir = archivo;
    // Yes answers the question about overwriting, so the command goes on to the restore itself.
    orv::DialogRecorder rec(orv::BtnYes);
    RecuperarCopiadeSeguridad1Click(host_);
    EXPECT_TRUE(rec.texts().last().contains(QStringLiteral("no se ha cambiado nada")));
    // The flag stays down when no file was replaced; the test that restores over the open book
    // expects it raised.
    EXPECT_FALSE(host_.master);
    EXPECT_TRUE(Ficheros().isEmpty());
}

// A link inside "logs" may point anywhere on the disk: the archive takes
// regular files only.
TEST_F(CopiaDisco, LinksInLogsAreNotArchived)
{
    Escribir(QStringLiteral("uno.lbk"), Lbk("mio"));
    const QString fuera = home_.file(QStringLiteral("privado.txt"));
    ASSERT_TRUE(orvtest::WriteAll(fuera, "SECRETO DE FUERA"));
    ASSERT_TRUE(QFile::link(fuera, Log(QStringLiteral("fuera.lbk"))));
    // The second link points at a real book inside the same folder, so being a link is enough to
    // be left out, wherever it leads.
    ASSERT_TRUE(QFile::link(Log(QStringLiteral("uno.lbk")), Log(QStringLiteral("otro.lbh"))));
    EXPECT_EQ(FicherosDeCopia(logs_), QStringList{QStringLiteral("uno.lbk")});

    const QString archivo = home_.file(QStringLiteral("c.bkz"));
    QString error;
    ASSERT_EQ(CrearCopiaLibros(logs_, archivo, &error), 1) << error.toStdString();
    // Removing a link leaves its target alone. Both go before the restore so that the final
    // listing shows uno.lbk alone unless the archive brought something else back.
    QFile::remove(Log(QStringLiteral("fuera.lbk")));
    QFile::remove(Log(QStringLiteral("otro.lbh")));
    TRestauracion r;
    ASSERT_TRUE(RestaurarCopiaLibros(archivo, logs_, r, &error));
    EXPECT_EQ(r.restaurados, QStringList{Log(QStringLiteral("uno.lbk"))});
    EXPECT_EQ(Ficheros(), QStringList{QStringLiteral("uno.lbk")});
}

// An entry is restored only when its content is what its name says; a
// refused file takes the other file of its book with it, and nothing of
// that book is replaced.
TEST_F(CopiaDisco, EntriesThatAreNotWhatTheirNameSaysAreRefused)
{
    // The name decides which check the data gets: "SECOND" fails as either kind of file. Rows with
    // zero bytes give their length, since a plain literal would end at the first zero. Replacing
    // EA1ABC by six bytes with a zero in the middle keeps the length of the text, so the zero
    // itself is what gets that row refused.
    const struct {
        const char *nombre;
        QByteArray datos;
        bool valido;
    } casos[] = {
        {"a.lbk", Lbk("EA1ABC"), true},
        {"a.lbk", "SECOND", false},
        {"a.lbk", "", false},
        {"a.lbk", "1\r\n1\r\n0\r\n64\r\nX\r\n", false},              // one row only: no log grid
        {"a.lbk", Lbk("EA1ABC") + "\r\n\r\n", true},                 // blank lines after it
        {"a.lbk", Lbk("EA1ABC") + QByteArray(1 << 20, '\0'), false}, // padded with zeros
        {"a.lbk", Lbk("EA1ABC") + Lbk("EA2XYZ"), false},             // two books joined
        {"a.lbk", Lbk("EA1ABC").replace("EA1ABC", QByteArray("EA1\0BC", 6)), false},
        {"a.lbh", "Diario\r\n0\r\n", true},
        {"a.lbh", "SECOND", false},
        {"a.lbh", QByteArray("PK\x03\x04\0\0\r\n", 8), false},
        {"a.lbh", "", false},
    };
    // The data is cut to 80 bytes in the failure message because the padded row is over a megabyte
    // long.
    for (const auto &c : casos)
        EXPECT_EQ(ContenidoDeCopiaValido(QLatin1String(c.nombre), c.datos), c.valido)
            << c.nombre << " " << c.datos.left(80).toStdString();

    if (!HayPython())
        GTEST_SKIP() << "no python3";
    Escribir(QStringLiteral("uno.lbk"), Lbk("mio"));
    Escribir(QStringLiteral("uno.lbh"), "mi cabecera\r\n");
    // uno.lbk is bad while uno.lbh is acceptable by itself, and dos.lbk is good. The book uno must
    // be refused whole, since a new header over the old log would mix two copies, and dos.lbk must
    // still come back.
    const QString archivo =
        ZipCrafted(home_.file(QStringLiteral("mezcla.bkz")),
                   QJsonObject{{QStringLiteral("uno.lbk"), QStringLiteral("SECOND")},
                               {QStringLiteral("uno.lbh"), QStringLiteral("su cabecera\r\n")},
                               {QStringLiteral("dos.lbk"), QString::fromLatin1(Lbk("dos"))}});
    TRestauracion r;
    QString error;
    ASSERT_TRUE(RestaurarCopiaLibros(archivo, logs_, r, &error)) << error.toStdString();
    EXPECT_EQ(r.restaurados, QStringList{Log(QStringLiteral("dos.lbk"))});
    EXPECT_EQ(r.rechazados, (QStringList{QStringLiteral("uno.lbh"), QStringLiteral("uno.lbk")}));
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("uno.lbk"))), Lbk("mio"));
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("uno.lbh"))), QByteArray("mi cabecera\r\n"));

    // The developer command refuses an archive that holds nothing to restore.
    const QString orvtool = orvtest::BinDir() + QStringLiteral("/orvtool");
    // Without the tool beside the tests the rest is passed over, and the checks above still count.
    if (!QFileInfo::exists(orvtool))
        return;
    // The same path is written again, now with the bad entry alone, so there is nothing left to
    // restore and the tool has to end with code 1.
    ZipCrafted(archivo, QJsonObject{{QStringLiteral("uno.lbk"), QStringLiteral("SECOND")}});
    QProcess p;
    p.start(orvtool, {QStringLiteral("backup-restore"), archivo});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray("rechazada: uno.lbk\n"));
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("uno.lbk"))), Lbk("mio"));
}

TEST_F(CopiaDisco, ForeignOrDamagedArchiveChangesNothing)
{
    Escribir(QStringLiteral("a.lbk"), "mio");
    const QString foraneo = home_.file(QStringLiteral("foraneo.bkz"));
    ASSERT_TRUE(orvtest::WriteAll(foraneo, "esto no es un zip"));
    TRestauracion r;
    QString error;
    // A file that is not an archive makes the call return false, unlike an archive whose entries
    // are all refused, which returns true.
    EXPECT_FALSE(RestaurarCopiaLibros(foraneo, logs_, r, &error));
    // Just the start is compared here, as the reason after it depends on what went wrong.
    EXPECT_TRUE(error.startsWith(QStringLiteral("El archivo elegido no es una copia de seguridad válida")));

    // An archive that is not there is said in Spanish; libzip's words go to
    // the log.
    EXPECT_FALSE(RestaurarCopiaLibros(home_.file(QStringLiteral("no_esta.bkz")), logs_, r, &error));
    EXPECT_EQ(error, QStringLiteral(
                         "El archivo elegido no es una copia de seguridad válida (no existe el fichero)."));
    EXPECT_TRUE(orvtest::ReadAll(home_.file(QStringLiteral("Orv_error.log"))).contains("No such file"));

    // Good first entry, damaged second one: neither is written.
    const QString archivo = home_.file(QStringLiteral("d.bkz"));
    Escribir(QStringLiteral("b.lbk"), QByteArray(3000, 'b'));
    ASSERT_EQ(CrearCopiaLibros(logs_, archivo, nullptr), 2);
    QByteArray zip = orvtest::ReadAll(archivo);
    // The local header of b.lbk: signature, 26 bytes, name, extra field,
    // then the compressed data.
    const qsizetype local = zip.indexOf("b.lbk") - 30;
    ASSERT_GE(local, 0);
    ASSERT_TRUE(zip.mid(local, 4) == QByteArray("PK\x03\x04", 4));
    // ZIP numbers have the low byte first. The cast to uchar keeps bytes from 0x80 up from turning
    // negative where char is signed.
    const auto u16 = [&](qsizetype at) { return int(uchar(zip[at])) | int(uchar(zip[at + 1])) << 8; };
    // Offsets 26 and 28 hold the lengths of the name and of the extra field. With the 5 letters of
    // "b.lbk" and no extra field, the data would start at local + 35.
    const qsizetype datos = local + 30 + u16(local + 26) + u16(local + 28);
    // One byte inside the compressed data is changed, and XOR with a value other than zero is sure
    // to change it. Headers and sizes stay as they were, so the archive still opens and the damage
    // shows when this entry is read.
    zip[datos + 2] = char(zip[datos + 2] ^ 0x55);
    ASSERT_TRUE(orvtest::WriteAll(archivo, zip));
    // Both books now differ from the archive, so the checks after the failed restore can tell
    // files left alone from files written back.
    Escribir(QStringLiteral("a.lbk"), "cambiado");
    Escribir(QStringLiteral("b.lbk"), "cambiado");
    EXPECT_FALSE(RestaurarCopiaLibros(archivo, logs_, r, &error));
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("a.lbk"))), QByteArray("cambiado"));
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("b.lbk"))), QByteArray("cambiado"));
}

TEST_F(CopiaDisco, CommandsCancelAndNoLeaveEverything)
{
    Escribir(QStringLiteral("a.lbk"), "mio");
    // No is the answer to any question asked from here on. The first two commands end at the file
    // dialog, as the host has no path to give yet, and must show no message at all.
    orv::DialogRecorder rec(orv::BtnNo);
    CrearCopiadeSeguridaddetodo1Click(host_); // dialog cancelled
    EXPECT_TRUE(host_.propuesto.startsWith(QStringLiteral("CopiaSeguridad_")));
    EXPECT_TRUE(host_.propuesto.endsWith(QStringLiteral(".bkz")));
    RecuperarCopiadeSeguridad1Click(host_); // dialog cancelled
    EXPECT_TRUE(rec.requests.isEmpty());

    const QString archivo = home_.file(QStringLiteral("c.bkz"));
    // With a path set, the fake file dialog counts as accepted. Creating the copy asks nothing and
    // reports once, so the recorded list holds that single text.
    host_.archivoGuardar = archivo;
    CrearCopiadeSeguridaddetodo1Click(host_);
    EXPECT_EQ(rec.texts(),
              QStringList{QStringLiteral("Creada Copia de Seguridad de todos los libros de guardia")});
    Escribir(QStringLiteral("a.lbk"), "despues");
    host_.archivoAbrir = archivo;
    RecuperarCopiadeSeguridad1Click(host_); // answered No
    EXPECT_EQ(rec.texts().last(),
              QStringLiteral("¿Estas seguro de PISAR todos los datos actuales con los que se "
                             "encuentran en la copia de seguridad?"));
    // The answer No comes after an archive was chosen, so this shows that the question is asked
    // before the first file is touched.
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("a.lbk"))), QByteArray("despues"));
    EXPECT_FALSE(host_.master);
}

TEST_F(CopiaDisco, RestoreOverTheOpenBookReadsItAgain)
{
    Escribir(QStringLiteral("abierto.lbk"), Lbk("copia"));
    Escribir(QStringLiteral("abierto.lbh"), "cab\r\n");
    const QString archivo = home_.file(QStringLiteral("c.bkz"));
    ASSERT_EQ(CrearCopiaLibros(logs_, archivo, nullptr), 2);
    Escribir(QStringLiteral("abierto.lbk"), "en uso");
    // The host now has this book open, with both its files in the archive, so the restore replaces
    // them underneath it.
    host_.lbk = Log(QStringLiteral("abierto.lbk"));
    host_.lbh = Log(QStringLiteral("abierto.lbh"));
    host_.archivoAbrir = archivo;
    orv::DialogRecorder rec(orv::BtnYes);
    RecuperarCopiadeSeguridad1Click(host_);
    EXPECT_EQ(orvtest::ReadAll(host_.lbk), Lbk("copia"));
    // One reopening and one refresh are expected for the whole restore, not one for each of the
    // two files replaced.
    EXPECT_EQ(host_.reaperturas, 1);
    EXPECT_EQ(host_.refrescos, 1);
    EXPECT_TRUE(host_.master);
    EXPECT_EQ(rec.texts().last(),
              QStringLiteral("Recuperados todos los libros de guardia de la Copia de Seguridad"));
}

// A restore that left something out says how many books came back, and
// which entry was left out and why (it used to say "all" and call a
// damaged book "not a log book").
TEST_F(CopiaDisco, RestoreThatLeavesABookOutSaysHowManyCameBackAndWhy)
{
    if (!HayPython())
        GTEST_SKIP() << "no python3";
    // The three entries left out have three different reasons: notas.txt is not a log book file,
    // uno.lbk has damaged content, and uno.lbh is kept back because of uno.lbk.
    host_.archivoAbrir =
        ZipCrafted(home_.file(QStringLiteral("mezcla.bkz")),
                   QJsonObject{{QStringLiteral("uno.lbk"), QStringLiteral("SECOND")},
                               {QStringLiteral("uno.lbh"), QStringLiteral("su cabecera\r\n")},
                               {QStringLiteral("dos.lbk"), QString::fromLatin1(Lbk("dos"))},
                               {QStringLiteral("dos.lbh"), QStringLiteral("cab\r\n")},
                               {QStringLiteral("notas.txt"), QStringLiteral("x")}});
    orv::DialogRecorder rec(orv::BtnYes);
    RecuperarCopiadeSeguridad1Click(host_);
    EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("dos.lbk"))), Lbk("dos"));
    // The count is of books, not files: dos.lbk and dos.lbh together make "1 libro". The entries
    // left out follow in name order, each with its own reason.
    EXPECT_EQ(
        rec.texts().last(),
        QStringLiteral("Recuperado 1 libro de guardia de la Copia de Seguridad.\n\nNo se ha recuperado:\n"
                       "- notas.txt: no es un fichero de un libro de guardia (.lbk o .lbh)\n"
                       "- uno.lbh: el otro fichero de su libro (uno.lbk) está dañado en la copia\n"
                       "- uno.lbk: está dañado en la copia"));
}

// A book another program of the folder holds is left as it is, and said
// once by its name, whether or not other books came back (it used to say
// the archive held nothing to restore, or to give the reason twice, once
// per file of the book).
TEST_F(CopiaDisco, RestoreLeavesABookAnotherProgramHoldsAndSaysSoOnce)
{
    const QString retenido =
        QStringLiteral("DIARIO no se recupera: está abierto en otro OrvDesktop que usa esta misma carpeta. "
                       "Ciérralo allí y vuelve a recuperar la copia para traerlo.");
    const struct {
        bool otro; // the archive holds a second book
        QString texto;
    } casos[] = {
        {false, QStringLiteral("No se ha recuperado ningún libro de guardia de la Copia de Seguridad.\n\n") +
                    retenido},
        {true, QStringLiteral("Recuperado 1 libro de guardia de la Copia de Seguridad.\n\n") + retenido},
    };
    for (const auto &c : casos) {
        SCOPED_TRACE(c.otro);
        // The folder is emptied for each round, so the second copy holds just the books written
        // for it.
        for (const QString &f : QDir(logs_).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(Log(f));
        Escribir(QStringLiteral("DIARIO.lbk"), Lbk("copia"));
        Escribir(QStringLiteral("DIARIO.lbh"), "cab\r\n");
        if (c.otro) {
            Escribir(QStringLiteral("OTRO.lbk"), Lbk("otro"));
            Escribir(QStringLiteral("OTRO.lbh"), "cab\r\n");
        }
        const QString archivo = home_.file(QStringLiteral("c.bkz"));
        // Two files with one book, four with both.
        ASSERT_GE(CrearCopiaLibros(logs_, archivo, nullptr), 2);
        // The content is changed after the copy and before the other program takes hold, so "suyo"
        // at the end shows that the restore did not write over it.
        Escribir(QStringLiteral("DIARIO.lbk"), Lbk("suyo"));
        // The hold lasts until the end of this round and is let go before the next one clears the
        // folder. The check after it makes sure the book really is held, or the restore would
        // simply replace it.
        orvtest::OtroProgramaConElLibro otro(Log(QStringLiteral("DIARIO.lbk")));
        ASSERT_TRUE(otro.Tiene());
        host_.archivoAbrir = archivo;
        orv::DialogRecorder rec(orv::BtnYes);
        RecuperarCopiadeSeguridad1Click(host_);
        // The whole text is compared, so giving the reason once for each of the two files of
        // DIARIO would fail.
        EXPECT_EQ(rec.texts().last(), c.texto);
        EXPECT_EQ(orvtest::ReadAll(Log(QStringLiteral("DIARIO.lbk"))), Lbk("suyo"));
    }
}

TEST_F(CopiaDisco, CreateFailureIsReportedAndKeepsTheOldArchive)
{
    Escribir(QStringLiteral("a.lbk"), "mio");
    const QString archivo = home_.file(QStringLiteral("c.bkz"));
    ASSERT_TRUE(orvtest::WriteAll(archivo, "anterior"));
    // Only the write to the archive's own path is made to fail. The lambda holds archivo by
    // reference, so it must not outlive this test.
    orv::SetAtomicWriteFaultForTests([&](const QString &ruta) { return ruta == archivo; });
    host_.archivoGuardar = archivo;
    orv::DialogRecorder rec;
    CrearCopiadeSeguridaddetodo1Click(host_);
    // Taken off before the checks, because a failed ASSERT returns at once and would leave the
    // fault in place for later tests in the same process.
    orv::SetAtomicWriteFaultForTests(nullptr);
    // This has to stop the test when there is no dialog, since the lines below read the first one.
    ASSERT_EQ(rec.requests.size(), 1);
    EXPECT_EQ(rec.requests[0].kind, orv::DialogKind::Error);
    EXPECT_TRUE(rec.texts()[0].startsWith(QStringLiteral("No se pudo crear la copia de seguridad: ")));
    // The earlier archive must still be there byte for byte: a failed copy may not cost the
    // operator the one made before.
    EXPECT_EQ(orvtest::ReadAll(archivo), QByteArray("anterior"));
}
