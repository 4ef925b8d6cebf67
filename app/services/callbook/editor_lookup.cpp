/*
 * Looks up one call in the QRZ and HamQTH XML services and merges the answers into the contact
 * editor's boxes. ConsultarCallbookEditor drives it through the TCallbookEditor interface: it
 * builds a URL, sends it with Get, renews an expired session, asks again and passes the record's
 * tags to TRelleno. QRZ goes first, and HamQTH then fills what is still empty, so the order
 * decides whose name and address win. TCallbookEditorPrograma connects the interface to the stored
 * sessions, the host's switches and HTTPS.
 */
#include "services/callbook/editor_lookup.h"

#include "platform/text_codec.h"
#include "services/callbook/callbook_api.h"
#include "services/callbook/callbook_fill.h"
#include "services/callbook/callbook_host.h"
#include "services/https/https_request.h"

#include <QEventLoop>

#include <thread>

namespace
{

QString SinBarraFinal(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// The first record empties the boxes a record may fill (not the locator).
class TRelleno
{
  public:
    // Keeps a reference to the caller's boxes, so it must not outlive them.
    explicit TRelleno(TCamposCallbook &c) : c_(c) {}
    void Vaciar()
    {
        // Works once per lookup. Without this latch the HamQTH record would wipe what QRZ had just
        // filled in.
        if (vaciado_)
            return;
        vaciado_ = true;
        for (QString *s :
             {&c_.Nombre, &c_.Direccion1, &c_.Direccion2, &c_.CodigoPostal, &c_.Pais, &c_.Email, &c_.InfoQsl})
            s->clear();
    }
    // A non-empty value into an empty box, in capitals.
    static void SiVacia(QString &caja, const QString &valor)
    {
        // The first value wins. If QRZ gave "Juan", the box holds "JUAN" and HamQTH's nick is
        // ignored.
        if (caja.isEmpty() && !valor.isEmpty())
            caja = orv::MayusculasCp1252(valor);
    }

  private:
    TCamposCallbook &c_;
    bool vaciado_ = false;
};

// The methods share their names with the free functions they call. The leading :: is required,
// since without it each would call itself.
class TCallbookEditorPrograma : public TCallbookEditor
{
  public:
    bool HasQRZCredentials() override { return ::HasQRZCredentials(); }
    bool HasHamQTHCredentials() override { return ::HasHamQTHCredentials(); }
    bool IsInternetConnected() override { return ::IsInternetConnected(); }
    bool QRZOn() override
    {
        // The host is fetched on each call and may be null; a missing host counts as switched off.
        const CallbookHost *h = AnfitrionCallbook();
        return h && h->QRZOn();
    }
    bool HamQTHOn() override
    {
        const CallbookHost *h = AnfitrionCallbook();
        return h && h->HamQTHOn();
    }
    QString ClaveQRZ() override { return ::ClaveQRZ(); }
    void SetClaveQRZ(const QString &clave) override { ::SetClaveQRZ(clave); }
    QString ClaveHamQTH() override { return ::ClaveHamQTH(); }
    void SetClaveHamQTH(const QString &sesion) override { ::SetClaveHamQTH(sesion); }
    QString QRZLogin() override { return ::QRZLogin(GetQRZUser(), GetQRZPass()); }
    QString HamQTHLogin() override { return ::HamQTHLogin(GetHamQTHUser(), GetHamQTHPass()); }
    QString UrlQRZ() override { return QRZXmlUrl(); }
    QString UrlHamQTH() override { return HamQTHXmlUrl(); }
    bool Get(const QString &url, QString *respuesta, QString *motivo) override
    {
        // The window that asked keeps painting and the station link keeps
        // working while the request runs; no input reaches the window until
        // the answer or the time-out.
        QByteArray cuerpo;
        int status = 0;
        bool ok = false;
        // Declared before the thread starts because the thread posts to it. It stays alive until
        // after the join.
        QEventLoop espera;
        // The lambda writes cuerpo, status and ok by reference. They are read only after join(),
        // which makes the worker's writes visible here, so no lock is needed.
        std::thread hilo([&] {
            ok = HttpsRequest(QStringLiteral("GET"), url, QString(), QString(), QByteArray(), cuerpo, status,
                              kTimeoutConsultaCallbook);
            // Queued on purpose. If the request ends before exec() starts, the quit waits in this
            // thread's event queue and still ends the loop; a direct quit() at that moment would
            // be lost.
            QMetaObject::invokeMethod(&espera, &QEventLoop::quit, Qt::QueuedConnection);
        });
        espera.exec(QEventLoop::ExcludeUserInputEvents);
        hilo.join();
        // Checked before the status, which means nothing when the request itself failed.
        if (!ok) {
            *motivo = QStringLiteral("sin respuesta del servidor");
            return false;
        }
        if (!StatusCorrecto(status)) {
            *motivo = QStringLiteral("HTTP %1: %2").arg(status).arg(TextoEstadoHttpEspanol(status));
            return false;
        }
        return TextoRespuestaCallbook(cuerpo, respuesta, motivo);
    }
};

} // namespace

// Encoding each value keeps a character such as & or / in the session or the call from altering
// the query.
QString UrlConsultaQRZ(const QString &base, const QString &clave, const QString &indicativo)
{
    return SinBarraFinal(base) + QStringLiteral("/xml/current/?s=") + UrlEncode(clave) +
           QStringLiteral("&callsign=") + UrlEncode(indicativo);
}

QString UrlConsultaHamQTH(const QString &base, const QString &sesion, const QString &indicativo)
{
    return SinBarraFinal(base) + QStringLiteral("/xml.php?id=") + UrlEncode(sesion) +
           QStringLiteral("&callsign=") + UrlEncode(indicativo) + QStringLiteral("&prg=ORVDESKTOP");
}

QStringList ConsultarCallbookEditor(TCallbookEditor &s, const QString &indicativo, const QString &banda,
                                    TCamposCallbook &campos)
{
    QStringList avisos;
    // Band is compared exactly with "11M". The connection is tested last, only when the other two
    // conditions allow a lookup.
    if (!(s.HasQRZCredentials() || s.HasHamQTHCredentials()) || banda == QLatin1String("11M") ||
        !s.IsInternetConnected())
        return avisos;
    TRelleno relleno(campos);

    // The reply of one request when it is the service's own; otherwise the
    // lookup of that service has failed and says why.
    const auto pedir = [&](bool qrz, const QString &url, QString *r) {
        // Adds at most one notice per call. A failed first request also skips the second, so a
        // service never leaves two notices in one lookup.
        QString motivo;
        if (!s.Get(url, r, &motivo)) {
            avisos << AvisoConsultaFallida(qrz, indicativo, motivo);
            return false;
        }
        if (!RespuestaDelServicio(qrz, *r)) {
            avisos << AvisoConsultaFallida(qrz, indicativo, MotivoRespuestaAjena());
            return false;
        }
        return true;
    };

    // A stored text such as "error", with 5 characters, is not taken for a session and QRZ is
    // skipped without a notice.
    if (s.QRZOn() && s.ClaveQRZ().size() > 5) {
        QString r;
        if (pedir(true, UrlConsultaQRZ(s.UrlQRZ(), s.ClaveQRZ(), indicativo), &r)) {
            // Only the expired-session text triggers a login. Its result is stored as it comes,
            // and the second URL reads the store again so that it carries the new session.
            if (ErrorQRZ(r) == TextoCaducadaQRZ())
                s.SetClaveQRZ(s.QRZLogin());
            // The boxes are emptied only after this reply proves to hold a record, so an unknown
            // call or a failure leaves them intact.
            if (pedir(true, UrlConsultaQRZ(s.UrlQRZ(), s.ClaveQRZ(), indicativo), &r) &&
                RespuestaQRZConDatos(r)) {
                relleno.Vaciar();
                const auto e = [&r](const char *n) { return ValorEtiquetaCallbook(r, QLatin1String(n)); };
                TRelleno::SiVacia(campos.Nombre, e("fname"));
                TRelleno::SiVacia(campos.Direccion1, e("addr1"));
                TRelleno::SiVacia(campos.Direccion2, e("addr2"));
                TRelleno::SiVacia(campos.Pais, e("country"));
            }
        }
    }

    // Runs whatever QRZ answered. With both switches on, HamQTH completes fields QRZ does not
    // supply here, such as postcode and e-mail.
    if (s.HamQTHOn() && s.ClaveHamQTH().size() > 5) {
        QString r;
        if (pedir(false, UrlConsultaHamQTH(s.UrlHamQTH(), s.ClaveHamQTH(), indicativo), &r)) {
            if (ErrorHamQTH(r) == TextoCaducadaHamQTH())
                s.SetClaveHamQTH(s.HamQTHLogin());
            if (pedir(false, UrlConsultaHamQTH(s.UrlHamQTH(), s.ClaveHamQTH(), indicativo), &r) &&
                RespuestaHamQTHConDatos(r)) {
                relleno.Vaciar();
                const auto e = [&r](const char *n) { return ValorEtiquetaCallbook(r, QLatin1String(n)); };
                TRelleno::SiVacia(campos.Nombre, e("nick"));
                TRelleno::SiVacia(campos.Direccion1, e("adr_street1"));
                TRelleno::SiVacia(campos.Direccion2, e("adr_city"));
                TRelleno::SiVacia(campos.Pais, e("adr_country"));
                TRelleno::SiVacia(campos.CodigoPostal, e("adr_zip"));
                // The locator is not among the boxes emptied by Vaciar, so HamQTH's grid replaces
                // an existing one, while a record without a grid keeps it.
                if (!e("grid").isEmpty())
                    campos.Locator = orv::MayusculasCp1252(e("grid"));
                TRelleno::SiVacia(campos.Email, e("email"));
                const QString via = InfoQslHamQTH(r);
                // A plain assignment is enough: Vaciar has emptied this box and the QRZ branch
                // does not fill it.
                if (!via.isEmpty())
                    campos.InfoQsl = orv::MayusculasCp1252(via);
            }
        }
    }
    return avisos;
}

// One shared instance, built on the first call. It holds no data of its own, so successive lookups
// do not affect each other through it.
TCallbookEditor &CallbookEditorPrograma()
{
    static TCallbookEditorPrograma programa;
    return programa;
}
