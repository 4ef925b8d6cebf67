/*
 * Looks a call up in QRZ and then in HamQTH and puts what they return into the editor's
 * contact-data boxes. The address builders prepare each request, `ElementoCallbook` cuts single
 * values out of the reply by plain text search, and `TRelleno` decides which boxes may be written.
 * Switches, session keys, logins and the network are all reached through the `TCallbookEditor`
 * passed in. QRZ goes first, so its values win and HamQTH fills the gaps, except for the locator
 * and the QSL information.
 */
#include "logbooks/contact_editor_lookup.h"

#include "logcore/qso_key.h"

#include <QUrl>

namespace
{

// Encodes reserved characters too, so a call such as EA1ABC/P travels as EA1ABC%2FP and cannot
// break the query.
QString Codificado(const QString &valor)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(valor));
}

// The paths appended later start with "/", so all trailing slashes go: a base ending in "//" loses
// both.
QString SinBarraFinal(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// QRZ names its error element "Error"; "error" is read too.
QString ErrorQRZ(const QString &r)
{
    const QString e = ElementoCallbook(r, QStringLiteral("Error"));
    return e.isEmpty() ? ElementoCallbook(r, QStringLiteral("error")) : e;
}

// A reply holds a record when it has the service's record element and no
// error.
bool RegistroQRZ(const QString &r)
{
    return r.contains(QLatin1String("<Callsign>")) && ErrorQRZ(r).isEmpty();
}

bool RegistroHamQTH(const QString &r)
{
    return r.contains(QLatin1String("<search>")) && ElementoCallbook(r, QStringLiteral("error")).isEmpty();
}

// One instance serves both services in a lookup. Its flag makes the emptying happen once, so a
// HamQTH record arriving second does not wipe what QRZ supplied. It keeps a reference to the
// caller's boxes and must not outlive them.
class TRelleno
{
  public:
    TRelleno(TCamposCallbook &c) : c_(c) {}

    // The first record empties the boxes it may fill (not the locator).
    void Vaciar()
    {
        if (vaciado_)
            return;
        vaciado_ = true;
        for (QString *s :
             {&c_.Nombre, &c_.Direccion1, &c_.Direccion2, &c_.CodigoPostal, &c_.Pais, &c_.Email, &c_.InfoQsl})
            s->clear();
    }
    // A non-empty value into an empty box, in capitals.
    static void SiVacio(QString &caja, const QString &valor)
    {
        if (caja.isEmpty() && !valor.isEmpty())
            caja = MayusculasAZ(valor);
    }

  private:
    TCamposCallbook &c_;
    bool vaciado_ = false;
};

} // namespace

// Finds the first opening and the first closing tag, matching case and allowing no attributes. In
// "<grid>IN80</grid>" the opening tag is 6 long and the closing one starts at 10, so 4 characters
// from position 6 are returned. A missing element, an empty one and a closing tag that comes too
// early all give an empty string.
QString ElementoCallbook(const QString &respuesta, const QString &nombre)
{
    const QString abre = QLatin1Char('<') + nombre + QLatin1Char('>');
    const QString cierra = QStringLiteral("</") + nombre + QLatin1Char('>');
    const qsizetype a = respuesta.indexOf(abre);
    const qsizetype c = respuesta.indexOf(cierra);
    if (a < 0 || c < 0 || c < a + abre.size())
        return {};
    return respuesta.mid(a + abre.size(), c - a - abre.size());
}

QString UrlConsultaQRZ(const QString &base, const QString &clave, const QString &indicativo)
{
    return SinBarraFinal(base) + QStringLiteral("/xml/current/?s=") + Codificado(clave) +
           QStringLiteral("&callsign=") + Codificado(indicativo);
}

QString UrlConsultaHamQTH(const QString &base, const QString &sesion, const QString &indicativo)
{
    return SinBarraFinal(base) + QStringLiteral("/xml.php?id=") + Codificado(sesion) +
           QStringLiteral("&callsign=") + Codificado(indicativo) + QStringLiteral("&prg=ORVDESKTOP");
}

void ConsultarCallbookEditor(TCallbookEditor &s, const QString &indicativo, const QString &banda,
                             TCamposCallbook &campos)
{
    // Returns before any box is touched, so the operator's text stays as it was.
    if (!(s.HasQRZCredentials() || s.HasHamQTHCredentials()) || banda == QLatin1String("11M") ||
        !s.IsInternetConnected())
        return;
    TRelleno relleno(campos);

    if (s.QRZOn() && s.ClaveQRZ().size() > 5) {
        QString r;
        if (s.Get(UrlConsultaQRZ(s.UrlQRZ(), s.ClaveQRZ(), indicativo), &r)) {
            // The first reply serves only to detect a rejected session. The second request reads
            // the key again after a possible login, and only its reply fills the boxes.
            if (ErrorQRZ(r) == QLatin1String("Invalid session key"))
                s.SetClaveQRZ(s.QRZLogin());
            if (s.Get(UrlConsultaQRZ(s.UrlQRZ(), s.ClaveQRZ(), indicativo), &r) && RegistroQRZ(r)) {
                relleno.Vaciar();
                TRelleno::SiVacio(campos.Nombre, ElementoCallbook(r, QStringLiteral("fname")));
                TRelleno::SiVacio(campos.Direccion1, ElementoCallbook(r, QStringLiteral("addr1")));
                TRelleno::SiVacio(campos.Direccion2, ElementoCallbook(r, QStringLiteral("addr2")));
                TRelleno::SiVacio(campos.Pais, ElementoCallbook(r, QStringLiteral("country")));
            }
        }
    }

    if (s.HamQTHOn() && s.ClaveHamQTH().size() > 5) {
        QString r;
        if (s.Get(UrlConsultaHamQTH(s.UrlHamQTH(), s.ClaveHamQTH(), indicativo), &r)) {
            if (ElementoCallbook(r, QStringLiteral("error")) ==
                QLatin1String("Session does not exist or expired"))
                s.SetClaveHamQTH(s.HamQTHLogin());
            if (s.Get(UrlConsultaHamQTH(s.UrlHamQTH(), s.ClaveHamQTH(), indicativo), &r) &&
                RegistroHamQTH(r)) {
                // Emptying waits until a valid record is in hand, so a failed request or an error
                // reply costs the operator nothing.
                relleno.Vaciar();
                const auto e = [&r](const char *n) { return ElementoCallbook(r, QLatin1String(n)); };
                TRelleno::SiVacio(campos.Nombre, e("nick"));
                TRelleno::SiVacio(campos.Direccion1, e("adr_street1"));
                TRelleno::SiVacio(campos.Direccion2, e("adr_city"));
                TRelleno::SiVacio(campos.Pais, e("adr_country"));
                TRelleno::SiVacio(campos.CodigoPostal, e("adr_zip"));
                // `Vaciar` leaves the locator alone, so `SiVacio` would never replace an old one.
                // It is assigned directly, and only when the record has a grid.
                if (!e("grid").isEmpty())
                    campos.Locator = MayusculasAZ(e("grid"));
                TRelleno::SiVacio(campos.Email, e("email"));
                // Joins the accepted QSL routes in table order: "Y" for lotw and eqsl alone gives
                // LOTW+EQSL. With no route the box is not written.
                QStringList via;
                const std::pair<const char *, const char *> formas[] = {
                    {"lotw", "LoTW"}, {"qsl", "Bureau"}, {"qsldirect", "Directa"}, {"eqsl", "eQSL"}};
                for (const auto &[elemento, palabra] : formas)
                    if (e(elemento) == QLatin1String("Y"))
                        via << QLatin1String(palabra);
                if (!via.isEmpty())
                    campos.InfoQsl = MayusculasAZ(via.join(QLatin1Char('+')));
            }
        }
    }
}
