/*
 * Reads, writes and orders the list of award names, and joins and splits the reference texts that
 * contacts carry. Loading and saving both go through RutaDiplomas, while sorting and insertion
 * share DiplomaAntes, so a list must already be in that order when PosicionDiploma looks for a
 * place in it. No state is kept between calls.
 */
#include "logbooks/awards_list.h"

#include "logcore/adif_format.h"
#include "platform/atomic_file.h"
#include "platform/program_folder.h"
#include "platform/text_codec.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace
{

const QString kSeparador = QStringLiteral(" @ ");

} // namespace

QString RutaDiplomas()
{
    return orv::ProgramFile(QStringLiteral("diplomas.orv"));
}

bool LeerDiplomas(QStringList *nombres, QString *error)
{
    nombres->clear();
    const QString ruta = RutaDiplomas();
    if (!QFileInfo::exists(ruta)) {
        // The editor needs the file to open: an empty list is the start.
        orv::WriteFileAtomic(ruta, QByteArray(), nullptr);
        return true;
    }
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    *nombres = orv::SplitLines(orv::DecodeText(f.readAll()));
    return true;
}

bool GuardarDiplomas(const QStringList &nombres, QString *error)
{
    return orv::WriteFileAtomic(RutaDiplomas(), orv::ToCp1252(orv::JoinLinesCrLf(nombres)), error);
}

bool DiplomaAntes(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    // Only names identical in every letter tie, so "IOTA" goes before "iota" whatever order they
    // arrived in.
    return a.compare(b, Qt::CaseSensitive) < 0;
}

void OrdenarDiplomas(QStringList &nombres)
{
    std::stable_sort(nombres.begin(), nombres.end(), DiplomaAntes);
}

int PosicionDiploma(const QStringList &ordenados, const QString &nombre)
{
    // A binary search, so an unsorted list gives a meaningless place. In A, C the name B gets 1
    // and a second C gets 2, the end.
    return int(std::upper_bound(ordenados.begin(), ordenados.end(), nombre, DiplomaAntes) -
               ordenados.begin());
}

QString MensajeDiploma(const QStringList &nombres)
{
    return QStringLiteral("<COMMAND:7>DIPLOMA ") +
           adif(QStringLiteral("parameters"),
                adif(QStringLiteral("DIPLOMAS"), nombres.join(QLatin1Char('|'))) + QStringLiteral("<EOR>"));
}

QString ReferenciaDiploma(const QString &referencia, const QString &diploma)
{
    return referencia + kSeparador + diploma;
}

void PartirReferencia(const QString &item, QString *referencia, QString *diploma)
{
    // Only the first separator counts: "X @ Y @ Z" gives "X" and "Y @ Z".
    const qsizetype p = item.indexOf(kSeparador);
    if (p < 0) {
        *referencia = item;
        diploma->clear();
        return;
    }
    *referencia = item.left(p);
    *diploma = item.mid(p + kSeparador.size());
}
