// A station link in a program folder of its own, with a host and sockets
// the test drives, and a clock that moves only when told.
#pragma once

#include "orv_test.h"

#include "platform/clock.h"
#include "platform/text_codec.h"
#include "stationlink/sync_link.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <memory>

namespace linktest
{

// The test sets the fields directly and the link reads them back through the overrides. By default
// syncing is ticked and neither role is, so a test that needs a master or a slave must set that
// flag itself.
struct AnfitrionPrueba : TAnfitrionEnlace {
    QString archivo;
    QHash<int, QString> claves; // row -> QSO key
    bool sincronizar = true, master = false, esclavo = false;
    // Holds just the latest text of each panel, while avisos keeps the notices in order of
    // arrival, so a repeated notice can be counted.
    QHash<int, QString> paneles;
    QStringList avisos;
    // The book's saves asked for and on disk.
    uint64_t pedido = 0, enDisco = 0;
    // With pedido above enDisco the host reports a save that has not reached the disk yet; the
    // test raises enDisco to finish it.
    uint64_t GuardadoPedido() const override { return pedido; }
    uint64_t GuardadoEnDisco() const override { return enDisco; }

    QString ArchivoLogActual() const override { return archivo; }
    // A row missing from claves gives an empty key.
    QString ClaveQSOFila(int fila) const override { return claves.value(fila); }
    bool SincronizarMarcado() const override { return sincronizar; }
    bool MasterMarcado() const override { return master; }
    bool EsclavoMarcado() const override { return esclavo; }
    void SetPanelEstado(int panel, const QString &texto) override { paneles[panel] = texto; }
    void AvisoBandeja(const QString &titulo, const QString &texto, int tipo) override
    {
        // Title "A", text "B" and type 1 are kept as "A|B|1".
        avisos << QStringLiteral("%1|%2|%3").arg(titulo, texto).arg(tipo);
    }
};

struct ConexionPrueba : TConexionEnlace {
    QList<QByteArray> escrito;
    bool falla = false;
    bool Escribir(const QByteArray &datos, QString *error) override
    {
        // Checked before anything is recorded, so escrito holds successful writes only. The caller
        // may pass a null error.
        if (falla) {
            if (error)
                *error = QStringLiteral("conexión cerrada");
            return false;
        }
        escrito << datos;
        return true;
    }
};

struct TransportePrueba : TTransporteEnlace {
    bool servidor = false;
    // Not owned: the test keeps these connections alive for as long as the link may use them.
    QList<ConexionPrueba *> esclavos;
    bool clienteActivo = false, clienteConectado = false;
    ConexionPrueba cliente;

    bool ServidorActivo() const override { return servidor; }
    int ConexionesServidor() const override { return int(esclavos.size()); }
    // An index outside the list gives a null pointer, not an assertion.
    TConexionEnlace *ConexionServidor(int i) override { return esclavos.value(i); }
    bool ClienteActivo() const override { return clienteActivo; }
    bool ClienteConectado() const override { return clienteConectado; }
    // Depends on clienteActivo alone, so a client that is active but not yet connected still hands
    // out its connection.
    TConexionEnlace *ConexionCliente() override { return clienteActivo ? &cliente : nullptr; }
};

// A log message as the add transaction builds it.
inline QString MensajeLog(const QString &indicativo, const QString &comentario = QStringLiteral("ok"))
{
    // Lengths are taken from the arguments, in UTF-16 units. For "EA4XX" and "ok" the fields come
    // to 94 characters with the closing "<EOR>", and that is the "parameters" length; the blank
    // after it is not counted.
    const QString campos = QStringLiteral("<BAND:3>20M <CALL:%1>%2 <MODE:3>SSB <QSO_DATE:8>20240101 "
                                          "<TIME_ON:4>1200 <COMMENT:%3>%4 <EOR>")
                               .arg(indicativo.size())
                               .arg(indicativo)
                               .arg(comentario.size())
                               .arg(comentario);
    return QStringLiteral("<COMMAND:3>Log <parameters:%1>%2 ").arg(campos.size()).arg(campos);
}

class LinkTest : public ::testing::Test
{
  protected:
    LinkTest()
    {
        // The clock goes in before the first link is built, so the link starts on test time.
        orv::SetClockForTests(&reloj);
        Reiniciar();
    }
    ~LinkTest() override { orv::SetClockForTests(nullptr); }

    // A fresh link over the same program folder, as after a restart.
    void Reiniciar()
    {
        // The old link is destroyed only once the new one is constructed. The host, the transport
        // and the clock are not reset, so what a test set in them outlasts the restart. The
        // transport is given before SincroInit runs.
        enlace = std::make_unique<TEnlaceSincro>(anfitrion);
        enlace->SetTransporte(&red);
        enlace->SincroInit();
    }

    QString Archivo(const QString &nombre) const { return home.file(nombre); }
    QByteArray Leer(const QString &nombre) const { return orvtest::ReadAll(home.file(nombre)); }
    // Lines of Orv_qso.log of one category.
    QStringList Trazas(const QString &categoria) const
    {
        QStringList r;
        // The blanks around the brackets are part of the match, so the category must be the whole
        // bracketed word, not the start of a longer one.
        for (const QString &l : orv::SplitLines(orv::FromCp1252(Leer(QStringLiteral("Orv_qso.log")))))
            if (l.contains(QStringLiteral("  [") + categoria + QStringLiteral("] ")))
                r << l;
        return r;
    }

    // Member order matters: enlace comes last and so is destroyed first, while the host and
    // transport it was given still exist.
    orvtest::TempHome home;
    orv::ManualClock reloj;
    AnfitrionPrueba anfitrion;
    TransportePrueba red;
    std::unique_ptr<TEnlaceSincro> enlace;
};

} // namespace linktest
