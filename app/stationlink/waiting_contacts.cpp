#include "stationlink/waiting_contacts.h"

#include "platform/atomic_file.h"
#include "platform/clock.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace
{

// Only the characters that would break a line or a field are escaped; the
// rest stays readable. The text goes as UTF-8, so nothing is lost.
QByteArray Escapar(const QString &s)
{
    QByteArray out;
    const QByteArray utf8 = s.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        if (c == '%' || c == '|' || c == '\r' || c == '\n')
            out += '%' + QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        else
            out += c;
    }
    return out;
}

QString Desescapar(const QByteArray &s)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s));
}

QString NombreLibro(const QString &libro)
{
    return QFileInfo(libro).fileName();
}

} // namespace

QByteArray ContenidoEnEspera(const QList<TContactoEnEspera> &lista)
{
    QByteArray out;
    for (const TContactoEnEspera &c : lista)
        out += Escapar(c.Id) + '|' + QByteArray::number(c.Creado) + '|' + Escapar(c.Libro) + '|' +
               Escapar(c.Texto) + "\r\n";
    return out;
}

QList<TContactoEnEspera> LeerContenidoEnEspera(const QByteArray &contenido)
{
    QList<TContactoEnEspera> lista;
    for (QByteArray linea : contenido.split('\n')) {
        if (linea.endsWith('\r'))
            linea.chop(1);
        const QList<QByteArray> campos = linea.split('|');
        if (campos.size() != 4)
            continue;
        TContactoEnEspera c;
        c.Id = Desescapar(campos.at(0));
        bool ok = false;
        c.Creado = campos.at(1).toLongLong(&ok);
        c.Libro = Desescapar(campos.at(2));
        c.Texto = Desescapar(campos.at(3));
        if (!ok || c.Id.isEmpty() || c.Libro.isEmpty() || c.Texto.isEmpty())
            continue;
        lista << c;
    }
    return lista;
}

void TContactosEnEspera::Cargar()
{
    if (cargado_)
        return;
    cargado_ = true;
    QFile f(ruta_);
    if (f.open(QIODevice::ReadOnly))
        lista_ = LeerContenidoEnEspera(f.readAll());
}

bool TContactosEnEspera::Guardar(QString *error)
{
    if (lista_.isEmpty()) {
        if (!QFile::exists(ruta_) || QFile::remove(ruta_))
            return true;
        // An empty file says the same as none.
    }
    return orv::WriteFileAtomic(ruta_, ContenidoEnEspera(lista_), error);
}

bool TContactosEnEspera::Anadir(const QString &libro, const QString &texto, QString *id, bool *guardado,
                                QString *error)
{
    Cargar();
    *guardado = false;
    if (lista_.size() >= kMax) {
        *error = QStringLiteral("ya hay %1 contactos en espera").arg(kMax);
        return false;
    }
    TContactoEnEspera c;
    c.Id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    c.Creado = orv::NowUtc().toSecsSinceEpoch();
    c.Libro = NombreLibro(libro);
    c.Texto = texto;
    lista_ << c;
    *guardado = true;
    *id = c.Id;
    return Guardar(error);
}

QList<TContactoEnEspera> TContactosEnEspera::DelLibro(const QString &libro)
{
    Cargar();
    const QString nombre = NombreLibro(libro);
    QList<TContactoEnEspera> r;
    for (const TContactoEnEspera &c : std::as_const(lista_))
        if (c.Libro == nombre)
            r << c;
    return r;
}

bool TContactosEnEspera::Quitar(const QString &id, QString *error)
{
    Cargar();
    for (qsizetype i = 0; i < lista_.size(); ++i)
        if (lista_.at(i).Id == id) {
            lista_.removeAt(i);
            return Guardar(error);
        }
    return true;
}

int TContactosEnEspera::Cuenta()
{
    Cargar();
    return int(lista_.size());
}
