/*
 * Turns a grid into queue-file bytes and back by borrowing the contact file's encoder and decoder.
 * Decoding first reads the three header numbers and compares the size they promise with the lines
 * really present, and only then runs the shared decoder. The result is built in a local grid and
 * moved to the caller's as the last step, so a refusal at an earlier step leaves the caller's grid
 * alone. The path functions wrap the decoder's short reason in a full Spanish sentence.
 */
#include "logcore/cie_file.h"

#include "logcore/lbk_file.h"
#include "platform/atomic_file.h"

#include <QFile>

#include <algorithm>

namespace
{

// The lines of the data as the contact file's reader splits them: CR LF, LF
// and a lone CR each end a line, and a final line end starts no new line.
qint64 ContarLineas(const QByteArray &bytes)
{
    // For "A", CR, LF, "B" the CR counts one line and its LF is skipped, then the unended "B" adds
    // one more, giving 2. With a CR LF after "B" the result is still 2.
    qint64 lineas = 0;
    const char *p = bytes.constData();
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] == '\n') {
            ++lineas;
        } else if (p[i] == '\r') {
            ++lineas;
            if (i + 1 < n && p[i + 1] == '\n')
                ++i;
        }
    }
    if (n > 0 && p[n - 1] != '\n' && p[n - 1] != '\r')
        ++lineas;
    return lineas;
}

// The first three lines as numbers; false when one is missing or is not.
bool LeerCabecera(const QByteArray &bytes, qint64 *numeros)
{
    qsizetype desde = 0;
    for (int i = 0; i < 3; ++i) {
        qsizetype fin = desde;
        while (fin < bytes.size() && bytes.at(fin) != '\r' && bytes.at(fin) != '\n')
            ++fin;
        // Nothing left to read means the line is missing. This also catches a start one past the
        // end, which happens when the previous line had no line end.
        if (fin == desde && fin >= bytes.size())
            return false;
        bool ok = false;
        // Blanks around the number are accepted; an empty line between others fails here, because
        // an empty text does not convert.
        numeros[i] = bytes.mid(desde, fin - desde).trimmed().toLongLong(&ok);
        if (!ok)
            return false;
        if (fin < bytes.size() && bytes.at(fin) == '\r' && fin + 1 < bytes.size() &&
            bytes.at(fin + 1) == '\n')
            ++fin;
        desde = fin + 1;
    }
    return true;
}

CieReadResult Falla(const QString &motivo)
{
    CieReadResult r;
    r.error = motivo;
    return r;
}

} // namespace

QByteArray EncodeCie(const TStringGrid &grid)
{
    return EncodeLbk(grid.Snapshot());
}

CieReadResult DecodeCie(const QByteArray &bytes, TStringGrid &out)
{
    qint64 cabecera[3] = {0, 0, 0};
    if (!LeerCabecera(bytes, cabecera))
        return Falla(QStringLiteral("sus tres primeras líneas no son números"));
    const qint64 columnas = cabecera[0], filas = cabecera[1], ultima = cabecera[2];
    if (columnas < 0 || filas < 0)
        return Falla(QStringLiteral("declara un número de filas o columnas negativo"));
    if (filas > kMaxFilasCie)
        return Falla(QStringLiteral("declara %1 filas, más de las %2 que admite una cola")
                         .arg(filas)
                         .arg(kMaxFilasCie));
    // Every width and every cell is one line: counts that need more lines
    // than the file has are refused before any row is made.
    const qint64 lineas = ContarLineas(bytes);
    const qint64 anchos = std::max<qint64>(0, ultima + 1);
    // The order matters: columns are held to the line count, and rows to kMaxFilasCie above,
    // before the two are multiplied, which keeps the product far inside 64 bits. A queue of 10
    // columns and 2 rows needs 3 + 10 + 20 = 33 lines.
    if (columnas > lineas || ultima >= lineas || 3 + anchos + columnas * filas > lineas)
        return Falla(QStringLiteral("sus cuentas (%1 columnas, %2 filas) no caben en sus %3 líneas")
                         .arg(columnas)
                         .arg(filas)
                         .arg(lineas));

    TStringGrid leida(0, 0);
    const LbkReadResult r = DecodeLbk(bytes, leida);
    if (!r.ok)
        return Falla(r.error);
    out.TakeContents(leida);
    out.SetFixedRows(0);
    out.SetFixedCols(0);
    CieReadResult ok;
    ok.ok = true;
    return ok;
}

CieReadResult ReadCieFile(const QString &path, TStringGrid &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Falla(
            QStringLiteral("No se puede abrir la cola de impresión \"%1\": %2").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    // readAll returns whatever it got even when reading fails, so the error state is the only sign
    // of a truncated read.
    if (f.error() != QFileDevice::NoError)
        return Falla(
            QStringLiteral("No se puede leer la cola de impresión \"%1\": %2").arg(path, f.errorString()));
    CieReadResult r = DecodeCie(bytes, out);
    // DecodeCie's reasons are sentence fragments without a subject or full stop, made to fit after
    // the colon here.
    if (!r.ok)
        r.error = QStringLiteral("La cola de impresión \"%1\" no es válida: %2.").arg(path, r.error);
    return r;
}

bool WriteCieFile(const QString &path, const TStringGrid &grid, QString *error)
{
    QString motivo;
    if (orv::WriteFileAtomic(path, EncodeCie(grid), &motivo))
        return true;
    if (error)
        *error = QStringLiteral("No se puede guardar la cola de impresión \"%1\": %2").arg(path, motivo);
    return false;
}
