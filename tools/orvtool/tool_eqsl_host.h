// What the eQSL, MyeQSL and Nimbalog verbs share: the host over a contact
// file loaded from disk (the uploads mark its rows and it is saved the way
// the program saves the open log book), finding a contact by its number,
// the printed lines and the blocking downloads of the card panels.
#pragma once

#include "logcore/book_lock.h"
#include "logcore/log_order.h"
#include "logcore/log_save.h"
#include "services/eqsl/eqsl_access.h"
#include "services/eqsl/eqsl_host.h"
#include "services/eqsl/eqsl_inbox.h"
#include "services/eqsl/myeqsl.h"
#include "services/https/https_request.h"
#include "services/service_worker.h"

#include <QDate>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace eqslverb
{

inline void Linea(const QString &texto)
{
    QTextStream(stdout) << texto << "\n";
}

inline int Falla(const QString &texto)
{
    QTextStream(stderr) << texto << "\n";
    return 1;
}

inline int Uso(const char *texto)
{
    QTextStream(stderr) << "uso: orvtool " << texto << "\n";
    return 2;
}

class ToolEqslHost : public EqslHost
{
  public:
    TStringGrid grid{0, 0};
    QString archivo;
    bool cargado = false;
    QString paneles[10];
    bool myeqslEnviada = false;

    ToolEqslHost() { SetEqslHost(this); }
    ~ToolEqslHost() override { SetEqslHost(nullptr); }
    ToolEqslHost(const ToolEqslHost &) = delete;
    ToolEqslHost &operator=(const ToolEqslHost &) = delete;

    // Holds the book for the verb's run and loads its contact file; false
    // with the reason (another program holds the book, or it cannot be
    // read).
    bool Cargar(const QString &ruta, QString *error)
    {
        retencion_ = std::make_unique<EscrituraDeLibro>(ruta);
        if (!retencion_->Permitida()) {
            *error = retencion_->Mensaje();
            return false;
        }
        try {
            LoadStringGrid(grid, ruta, false);
        } catch (const LogFileError &e) {
            *error = e.message();
            return false;
        }
        archivo = ruta;
        cargado = true;
        return true;
    }
    // The contact row whose number is `numeral` ("12" finds "00012"); -1.
    int FilaDeNumeral(const QString &numeral) const
    {
        bool esNumero = false;
        const qlonglong n = numeral.trimmed().toLongLong(&esNumero);
        for (int r = 1; r <= grid.RowCount() - 2; ++r) {
            const QString celda = grid.Cells(kColNumeral, r).trimmed();
            bool ok = false;
            if (celda == numeral.trimmed() || (esNumero && celda.toLongLong(&ok) == n && ok))
                return r;
        }
        return -1;
    }

    TStringGrid *RejillaLog() override { return cargado ? &grid : nullptr; }
    bool GuardarLog(QString *error) override
    {
        if (!cargado)
            return true;
        try {
            SaveStringGrid(grid, archivo);
            return true;
        } catch (const LogFileError &e) {
            if (error)
                *error = e.message();
        }
        return false;
    }
    void EstadoPanel(int panel, const QString &texto) override
    {
        if (panel >= 0 && panel < 10)
            paneles[panel] = texto;
    }
    void AvisoMyeQSLEnviada() override { myeqslEnviada = true; }

  private:
    std::unique_ptr<EscrituraDeLibro> retencion_;
};

// A date "yyyy-mm-dd"; invalid when it is not one.
inline QDate Fecha(const QString &texto)
{
    return QDate::fromString(texto.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

// The panel's message for a reply that did not arrive whole.
inline QString ErrorConexionEQSL(const HttpsRespuesta &r)
{
    return r.excedida ? MensajeRespuestaGrandeEQSL() : MensajeConexionEQSL();
}

// The panel's download of one mailbox, blocking: the cards in the list,
// newest first. 0 when listed, 1 on failure (the message says why), 2 when
// the range holds no card.
inline int DescargarBuzon(const QDate &desde, const QDate &hasta, int buzon, const TStringGrid *log,
                          TStringGrid &lista, QString &mensaje)
{
    const TAccesoServicio acceso = AccesoEQSLGuardado();
    if (acceso.usuario.trimmed().isEmpty() || acceso.clave.trimmed().isEmpty()) {
        mensaje = QStringLiteral("eQSL: sin configurar");
        return 1;
    }
    HttpsOpciones op;
    op.timeoutMs = buzon == kBuzonSalida ? 120000 : 20000;
    const HttpsRespuesta r =
        HttpsGet(UrlBuzonEQSL(EQSLUrl(), acceso.usuario, acceso.clave, desde, hasta, buzon), op);
    if (!r.Correcta()) {
        mensaje = ErrorConexionEQSL(r);
        return 1;
    }
    const TPaginaBuzon pagina = AnalizarPaginaBuzon(TextoDeRespuesta(r.cuerpo));
    if (pagina.tipo == PaginaBuzon::Rechazada) {
        mensaje = QStringLiteral("Error recibiendo desde eQSL.\nComprueba usuario y contraseña...");
        return 1;
    }
    if (pagina.tipo == PaginaBuzon::SinEntradas) {
        mensaje = QStringLiteral(
            "No se han encontrado QSOs.\nComprueba la fecha \"Desde\" de las opciones del buzón...");
        return 2;
    }
    if (pagina.tipo == PaginaBuzon::Ajena) {
        mensaje = MensajeRespuestaAjenaEQSL();
        return 1;
    }
    op.escalarPorTamano = true; // the file may be long
    op.maximo = kAdifEQSLMaximo;
    const HttpsRespuesta f = HttpsGet(UrlFicheroBuzon(EQSLUrl(), pagina.enlace), op);
    if (!f.Correcta()) {
        mensaje = ErrorConexionEQSL(f);
        return 1;
    }
    const QString texto = TextoDeRespuesta(f.cuerpo);
    if (!ImportarAdifEQSL(texto, log, buzon != kBuzonSalida, lista)) {
        mensaje = MensajeImportacionFallidaEQSL(texto);
        return 1;
    }
    Sortgrid(lista, kColTarjetaFechaHora, 0);
    return 0;
}

inline void ImprimirTarjetas(const TStringGrid &lista)
{
    for (const QStringList &t : TarjetasDeLista(lista))
        Linea(t.join(QLatin1Char('|')));
}

// Logs in to MyeQSL with the stored access; false with the reason.
inline bool EntrarMyeQSL(QString &mensaje)
{
    const QString base = MyeQSLUrl();
    if (base.isEmpty()) {
        mensaje = MensajeMyeQSLNoConfigurado();
        return false;
    }
    const TAccesoServicio acceso = AccesoMyeQSLGuardado();
    const HttpsRespuesta r =
        HttpsGet(UrlLoginMyeQSL(base, acceso.usuario, acceso.clave), OpcionesMyeQSL(10000));
    if (!r.Correcta() || !TomarLoginMyeQSL(TextoDeRespuesta(r.cuerpo))) {
        TokenMyeQSL.clear();
        mensaje = MensajeLoginMyeQSLFallido();
        return false;
    }
    return true;
}

} // namespace eqslverb
