/*
 * Builds the texts that tell other programs about a logged contact and provides the local means to
 * send some of them. DatagramaUdpAlta chains TextoDatagramaAlta and AsciiSieteBits, giving bytes
 * ready for TClienteUdpQso::Enviar, which fails until Activar has succeeded. The TServiciosAlta
 * defaults answer from the global forms and test each pointer first, because a form may not exist.
 * ReporteDeContacto shares no state with the rest: it only arranges its arguments as key/value
 * pairs, with the frequency converted by HzDeMHz.
 */
#include "mainwindow/add_fanout.h"

#include "logbooks/log_book_host.h"
#include "logbooks/settings_dialog.h"
#include "logcore/adif_format.h"
#include "logcore/number_parse.h"
#include "mainwindow/main_window.h"
#include "mainwindow/placeholders.h"
#include "platform/orv_logs.h"
#include "services/dxcluster.h"

#include <QFrame>
#include <QUdpSocket>

#include <cmath>

namespace
{

QString Sin(QString texto, QChar c)
{
    return texto.remove(c);
}

} // namespace

QString TextoDatagramaAlta(const TContacto &c)
{
    QString d;
    AppendCabeceraContacto(d, c);
    // The contact holds no seconds, so they are fixed at zero: "18:05" loses its colon and becomes
    // "180500".
    AppendAdif(d, u"TIME_ON", Sin(c.hora, QLatin1Char(':')) + QLatin1String("00"));
    AppendAdif(d, u"RST_SENT", c.RstEnviadoFila());
    AppendAdif(d, u"RST_RCVD", c.RstRecibidoFila());
    AppendAdif(d, u"STATION_CALLSIGN", c.operador);
    AppendAdif(d, u"COMMENT", c.comentario);
    d += QLatin1String("<EOR>");
    return d;
}

QByteArray AsciiSieteBits(const QString &texto)
{
    // One byte per UTF-16 unit, prefilled with "?", so the loop only copies what fits in ASCII:
    // "Añadir" gives "A?adir". A character stored as a surrogate pair gives two "?".
    QByteArray out(texto.size(), '?');
    for (qsizetype i = 0; i < texto.size(); ++i) {
        const char16_t u = texto.at(i).unicode();
        if (u < 128)
            out[i] = char(u);
    }
    return out;
}

QByteArray DatagramaUdpAlta(const TContacto &c)
{
    return AsciiSieteBits(TextoDatagramaAlta(c));
}

// ------------------------------------------------------------- UDP client

TClienteUdpQso::TClienteUdpQso() : host_(QHostAddress::LocalHost) {}

// Defined here, where QUdpSocket is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
TClienteUdpQso::~TClienteUdpQso() = default;

bool TClienteUdpQso::Activar()
{
    if (socket_)
        return true;
    // The socket is stored only after the bind succeeds, so a failure leaves the client inactive.
    // Port 0 lets the system choose the sending port, which is unrelated to the destination port.
    auto s = std::make_unique<QUdpSocket>();
    if (!s->bind(QHostAddress(QHostAddress::AnyIPv4), 0))
        return false;
    socket_ = std::move(s);
    return true;
}

void TClienteUdpQso::Desactivar()
{
    socket_.reset();
}

bool TClienteUdpQso::Activo() const
{
    return socket_ != nullptr;
}

bool TClienteUdpQso::Enviar(const QByteArray &datos, QString *error)
{
    if (!socket_) {
        if (error)
            *error = QStringLiteral("cliente UDP inactivo");
        return false;
    }
    // writeDatagram returns -1 on failure, which can't equal a size, so one comparison covers
    // errors and short writes.
    if (socket_->writeDatagram(datos, host_, puerto_) == datos.size())
        return true;
    if (error)
        *error = socket_->errorString();
    return false;
}

void TClienteUdpQso::SetDestino(const QHostAddress &host, quint16 puerto)
{
    host_ = host;
    puerto_ = puerto;
}

// ------------------------------------------------------- services, report

bool TServiciosAlta::EnviarSpotDxCluster(bool opcionMarcada, const QString &banda, const QString &indicativo)
{
    return EnviarSpotAlta(opcionMarcada, banda, indicativo);
}

bool TServiciosAlta::ModosDigitalesExiste()
{
    return Form11_64 != nullptr;
}

bool TServiciosAlta::ModosDigitalesMostrandose()
{
    return Form11_64 && Form11_64->isVisible();
}

bool TServiciosAlta::ConcursoVisible()
{
    // isHidden looks at the panel's own state, so the contest still counts as showing while the
    // main window itself is not visible.
    return Form1 && Form1->Panel11 && !Form1->Panel11->isHidden();
}

void TServiciosAlta::GuardarTablaConcurso()
{
    if (!Anfitrion())
        return;
    // A failed save is only traced; the caller gets no result and carries on.
    QString error;
    if (!GuardarTablaConcursoLibro(&error))
        TrazaError(QStringLiteral("Tabla de puntos no guardada en la cabecera: ") + error);
}

QString HzDeMHz(const QString &mhz)
{
    double v = 0;
    // !(v > 0) also rejects NaN, and isfinite rejects infinity, which llround could not convert.
    if (!TryParseLooseFloat(mhz, v) || !(v > 0) || !std::isfinite(v))
        return {};
    // Rounds instead of truncating, because the product can fall just below the whole number;
    // "14.0745" gives "14074500".
    return QString::number(std::llround(v * 1e6));
}

TReporteAlta ReporteDeContacto(const TContacto &c, const QString &propio, const QString &locator,
                               const QString &antena, const QString &version)
{
    TReporteAlta r;
    // The heard station is the one worked; the library takes the frequency
    // in hertz (by magnitude), which a whole number of hertz always is.
    r.remota = {{QStringLiteral("call"), c.indicativo},
                {QStringLiteral("mode"), c.modo},
                {QStringLiteral("freq"), HzDeMHz(c.frecuencia)},
                {QStringLiteral("GRIDSQUARE,"), c.locator}};
    r.local = {{QStringLiteral("station_callsign"), propio},
               {QStringLiteral("my_gridsquare"), locator},
               {QStringLiteral("programid"), QStringLiteral("OrvDesktop")},
               {QStringLiteral("programversion"), version},
               {QStringLiteral("my_antenna"), antena}};
    return r;
}
