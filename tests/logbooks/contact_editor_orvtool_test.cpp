// orvtool editar-contacto: the contact editor driven from a shell.
#include "orv_test.h"

#include "logbooks/contact_editor_row.h"
#include "logcore/lbk_file.h"
#include "logcore/log_save.h"
#include "logcore/qso_key.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace
{

// Runs the real orvtool program on a small log in a temporary home and compares its exit code, its
// output and the saved file. SetUp writes the log, Orvtool starts the program with the log's path
// put before the test's arguments, and Filas reads the file back. The arguments are a row number
// followed by control=value pairs named after the editor's boxes. A save exits with 0 and prints
// the EDITAR message; a refusal prints its reasons on the error stream and leaves the file's bytes
// alone.
struct Salida {
    int code = -1;
    QStringList out, err;
};

class EditarContactoOrvtool : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        QDir(home.path()).mkpath("logs");
        libro = home.file("logs/PRUEBA.lbk");
        TStringGrid g;
        PrepararRejillaLog(g);
        // Row 0 holds the titles, rows 1 and 2 the contacts, and row 3 the ">>" entry row, which
        // the refusal test asks for as if it were a contact.
        g.SetRowCount(4);
        const char *filas[][7] = {{"00001", "EA1AAA", "07:09", "2024/05/03", "40M", "SSB", "7.100"},
                                  {"00002", "EA2BBB", "08:15", "2024/05/03", "20M", "FT8", "14.074"}};
        for (int r = 1; r <= 2; ++r) {
            // The order here must match the order of the texts in filas, as the two are paired by
            // position.
            const int cols[] = {kColNumeral, kColDistintivo, kColUtc,       kColFecha,
                                kColBanda,   kColModo,       kColFrecuencia};
            for (int k = 0; k < 7; ++k)
                g.SetCell(cols[k], r, QString::fromUtf8(filas[r - 1][k]));
            g.SetCell(kColRstE, r, "59");
            g.SetCell(kColRstR, r, "57");
        }
        g.SetCell(kColNumeral, 3, ">>");
        SaveStringGrid(g, libro);
    }

    Salida Orvtool(const QStringList &args)
    {
        Salida s;
        QProcess p;
        // A runtime folder of its own keeps the platform quiet about it.
        QDir(home.path()).mkpath("xdg");
        QFile::setPermissions(home.file("xdg"),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", home.file("xdg"));
        p.setProcessEnvironment(env);
        p.start(orvtest::BinDir() + "/orvtool", QStringList{"editar-contacto", libro} + args);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. The limit is 60 seconds.
        EXPECT_TRUE(p.waitForFinished(60000));
        s.code = p.exitCode();
        s.out = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        s.err = QString::fromUtf8(p.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
        return s;
    }
    QList<GridRow> Filas() const
    {
        TStringGrid g(0, 0);
        // A log that cannot be read gives an empty list, so the size check in the save test stops
        // it before any cell is indexed.
        return ReadLbkFile(libro, g).ok ? g.Snapshot().rows : QList<GridRow>();
    }

    orvtest::TempHome home;
    QString libro;
};

} // namespace

TEST_F(EditarContactoOrvtool, SavesTheRowAndPrintsTheEditar)
{
    const Salida s =
        Orvtool({"2", "Edit1=ea2bbb/p", "Edit14=7,100", "ComboBox2=FT2", "Memo3=uno\\ndos",
                 "ListBox1=EA-001 @ DME|X @ IOTA", "CheckBox1=1", "Edit5=Juan", "MaskEdit1=08:16"});
    ASSERT_EQ(s.code, 0) << s.err.join('\n').toStdString();
    const GridRow f = Filas().value(2);
    ASSERT_EQ(f.size(), kLogColumns);
    EXPECT_EQ(f[kColDistintivo], "EA2BBB/P");
    // The contact was on 20M and no band was given: 40M comes from the new frequency, whose comma
    // is stored as a point.
    EXPECT_EQ(f[kColBanda], "40M");
    EXPECT_EQ(f[kColFrecuencia], "7.100");
    EXPECT_EQ(f[kColModo], "FT2");
    EXPECT_EQ(f[kColComentarios], "uno\\ndos");
    EXPECT_EQ(f[kColDiplomas], "EA-001 @ DME+X @ IOTA+");
    EXPECT_EQ(f[kColQslEnv], "Y");
    EXPECT_EQ(f[kColNombre], "Juan");
    // FT2 is stored as the mode but sent as a submode of MFSK. CLAVEOLD is built from the values
    // before the edit (0815, 20M, FT8), so that the contact can still be found under its old key.
    // The number in each tag is the length of its value: the comment has 8 characters because its
    // line break travels as a backslash and an n. The reports did not change and are not sent.
    EXPECT_EQ(
        s.out,
        QStringList{
            "<COMMAND:6>EDITAR <parameters:300><BAND:3>40M <CALL:8>EA2BBB/P <MODE:4>MFSK <SUBMODE:3>FT2 "
            "<QSO_DATE:8>20240503 <TIME_ON:4>0816 <FREQ:5>7.100 <COMMENT:8>uno\\ndos <UNDIPLOM:22>EA-001 @ "
            "DME+X @ IOTA+ <QSL_SENT:1>Y <QSL_RCVD:1>N <EQSL_QSL_SENT:1>N <EQSL_QSL_RCVD:1>N <NAME:4>Juan "
            "<ESTE:1>2 <CLAVEOLD:28>EA2BBB|20240503|0815|20M|FT8 <EOR> "})
        << s.out.join('\n').toStdString();
}

TEST_F(EditarContactoOrvtool, RefusalsLeaveTheFileUntouched)
{
    const QByteArray antes = orvtest::ReadAll(libro);
    // The second case breaks two rules at once and expects both reasons, in this order. The long
    // frequency message reaches the error stream as three lines, so it is compared as three
    // entries.
    const struct {
        QStringList args;
        QStringList err;
    } casos[] = {
        {{"1", "Edit14=7.31"},
         {"La frecuencia debe de tener los MHZ separados del resto por un punto",
          "y debe estar dentro de las asignadas para el uso por radioaficionados.", "Ejemplo: 7.000 MHZ"}},
        {{"1", "Edit1=EA", "Edit3=5"},
         {QString::fromUtf8("El distintivo debe tener más de 2 caracteres."),
          QString::fromUtf8("El RST enviado debe tener más de 1 carácter.")}},
        {{"1", "MaskEdit2=2023/02/30"},
         {QString::fromUtf8("No se ha guardado: la fecha 2023/02/30 no es una fecha válida (aaaa/mm/dd).")}},
        {{"3"}, {"La fila 3 no es un contacto del log."}},
    };
    for (const auto &c : casos) {
        const Salida s = Orvtool(c.args);
        EXPECT_EQ(s.code, 1) << c.args.join(' ').toStdString();
        EXPECT_EQ(s.err, c.err);
        EXPECT_TRUE(s.out.isEmpty());
        EXPECT_EQ(orvtest::ReadAll(libro), antes);
    }
    // Code 2 sets an argument that is not accepted apart from a save refused by the rules, which
    // gives 1.
    const Salida s = Orvtool({"1", "Edit13=X"});
    EXPECT_EQ(s.code, 2);
    EXPECT_EQ(orvtest::ReadAll(libro), antes);
}
