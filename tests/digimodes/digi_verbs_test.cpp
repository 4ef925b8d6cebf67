// The window's modem component through the real library, on WAV files:
// what digi-tx transmits, digi-rx reads back.
#include "digimodes/digi_text.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace
{

// The code stays -1 when the process never finished, so a hung or unstartable tool fails the exit
// code checks with its output left empty.
struct Salida {
    int code = -1;
    QString out, err;
};

// Runs the command-line tool to its end and collects both streams as UTF-8. The wait is capped at
// 240000 ms, four minutes; a process that cannot start ends the wait early and takes the same
// early return.
Salida Orvtool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(DIGI_ORVTOOL), args);
    Salida r;
    if (!p.waitForFinished(240000))
        return r;
    r.code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

TEST(DigiVerbs, TransmittedTextDecodesBack)
{
    const struct {
        const char *nombre;
        QStringList opciones;
        QString texto;
    } casos[] = {
        {"BPSK31", {}, QStringLiteral("CQ CQ DE EA4ZZZ pse k")},
        {"RTTY",
         {"--modo", "5", "--velocidad", "45.45", "--portadora", "1500"},
         QStringLiteral("RYRY CQ DE EA4ZZZ K")},
        // The coded modes decode seconds late: the transmission's idle tail
        // and the silence read after the file bring out the last characters.
        {"MFSK16", {"--modo", "8", "--velocidad", "15.625"}, QStringLiteral("CQ DE EA1XYZ")},
        {"QPSK31", {"--modo", "10"}, QStringLiteral("CQ DE EA1XYZ")},
    };
    QTemporaryDir dir;
    for (const auto &c : casos) {
        const QString wav = dir.filePath(QString::fromLatin1(c.nombre) + QStringLiteral(".wav"));
        // The positional arguments come first and the options last. The same options go to both
        // commands, because the receiver has to be set to the mode, speed and carrier of the
        // transmission.
        const Salida tx = Orvtool(QStringList{QStringLiteral("digi-tx"), c.texto, wav} << c.opciones);
        ASSERT_EQ(tx.code, 0) << c.nombre << tx.err.toStdString();
        // The tool reports how many characters it sent: the 12 characters of the MFSK16 case give
        // "enviados: 12".
        EXPECT_EQ(tx.out, QStringLiteral("enviados: %1\n").arg(c.texto.size())) << c.nombre;
        const Salida rx = Orvtool(QStringList{QStringLiteral("digi-rx"), wav} << c.opciones);
        ASSERT_EQ(rx.code, 0) << c.nombre << rx.err.toStdString();
        // A substring is enough, since the decoder may print other characters before or after the
        // text.
        EXPECT_TRUE(rx.out.contains(c.texto)) << c.nombre << ": " << rx.out.toStdString();
    }
}

TEST(DigiVerbs, WavThatIsNotTheModemsFormatIsRefused)
{
    QTemporaryDir dir;
    // 8000 Hz, 16-bit mono, a few samples.
    QByteArray wav("RIFF");
    // RIFF numbers are little-endian, low byte first: 8000 is 0x1F40 and goes out as 40 1F 00 00.
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; i++)
            wav.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    const auto u16 = [&](quint16 v) {
        wav.append(static_cast<char>(v & 0xFF));
        wav.append(static_cast<char>(v >> 8));
    };
    // The RIFF size counts what follows it: 4 bytes of WAVE, 24 of the fmt chunk, 8 of the data
    // header and 8 of samples, 44 in all.
    u32(36 + 8);
    wav += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(1);
    u32(8000);
    // Bytes per second: 8000 frames of one 2-byte sample.
    u32(16000);
    u16(2);
    u16(16);
    wav += "data";
    u32(8);
    wav += QByteArray(8, '\0');
    const QString path = dir.filePath(QStringLiteral("8k.wav"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(wav);
    // Closing flushes the buffered bytes, so the child process finds the whole file.
    f.close();
    const Salida rx = Orvtool({QStringLiteral("digi-rx"), path});
    EXPECT_EQ(rx.code, 1);
    EXPECT_TRUE(rx.err.contains(QStringLiteral("no es audio PCM de 16 bits a 11025 Hz")))
        << rx.err.toStdString();
    qint64 frames = 0;
    QString error;
    EXPECT_FALSE(CheckModemWav(dir.filePath(QStringLiteral("missing.wav")), frames, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("No se puede leer"))) << error.toStdString();
}

TEST(DigiText, TerminalAndTransmitFeed)
{
    QString t = QStringLiteral("AB");
    RxTextApply(t, QStringLiteral("C\r\nD"));
    EXPECT_EQ(t, QStringLiteral("ABC\nD"));
    // The first backspace takes the D and the second the line break, which leaves ABC.
    RxTextApply(t, QStringLiteral("\b\b"));
    EXPECT_EQ(t, QStringLiteral("ABC"));
    QString empty;
    RxTextApply(empty, QStringLiteral("\b"));
    EXPECT_EQ(empty, QString());

    TTxFeed feed;
    feed.SetText(QStringLiteral("AB\r\nC\nD"));
    QStringList sent;
    // An empty string marks the end of the feed. Both CR LF and a lone LF must come out as a
    // single CR.
    for (QString c = feed.Next(); !c.isEmpty(); c = feed.Next())
        sent << c;
    EXPECT_EQ(sent, QStringList({"A", "B", "\r", "C", "\r", "D"}));
    EXPECT_EQ(feed.Next(), QString()); // at the end nothing more
}

} // namespace
