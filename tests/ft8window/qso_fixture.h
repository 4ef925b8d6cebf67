// Two FT8/FT4 stations on one window clock: each window's transmissions of
// a slot are encoded by the real codec, decoded by it and handed to the
// other window's decode intake at the slot's end; every finished QSO is
// recorded by a log that stands in for the main window.
#pragma once

#include "ft8_fixture.h"

#include "ft8window/ft8_host.h"
#include "ft8window/ft8_tx.h"
#include "ftsim.h"
#include "platform/clock.h"

#include <QCoreApplication>
#include <QTextDocument>

#include <cstring>
#include <functional>
#include <map>

// The main window's log as the window hands QSOs to it: the first
// `rechazos` adds are refused.
struct LibroFalso : TAnfitrionFT8 {
    QList<QStringList> altas;
    int rechazos = 0;
    bool dobleClic = false;
    bool cargado = true;
    int FilasRejilla() const override { return 0; }
    QString CeldaRejilla(int, int) const override { return QString(); }
    uint64_t RevisionRejilla() const override { return 1; }
    bool LibroCargado() const override { return cargado; }
    TResultadoAltaFT8 AltaQSO(const TQSOFT8 &q) override
    {
        if (rechazos > 0) {
            --rechazos;
            return {false, dobleClic, QStringLiteral("alta ignorada: prueba")};
        }
        altas << q.Textos();
        return {true, false, QString()};
    }
};

class Ft8QSOTest : public Ft8Test
{
  protected:
    LibroFalso libro;
    orv::ManualClock reloj;
    // Per window: slot start (ms) -> texts put on the air in that slot.
    std::map<const TForm59 *, std::multimap<qint64, QString>> emitidos;
    // Hand-overs per window: saved flag and the ten texts.
    std::map<const TForm59 *, QList<QStringList>> entregas;
    std::vector<std::unique_ptr<VentanaPrueba>> estaciones;

    void SetUp() override
    {
        Ft8Test::SetUp();
        rec.answer = orv::BtnYes;
        reloj.utc = QDateTime(QDate(2026, 5, 1), QTime(11, 59, 59), Qt::UTC);
        orv::SetClockForTests(&reloj);
        SetAnfitrionFT8(&libro);
    }
    void TearDown() override
    {
        estaciones.clear();
        SetAnfitrionFT8(nullptr);
        orv::SetClockForTests(nullptr);
        Ft8Test::TearDown();
    }

    static ftsim::Codec &Codec()
    {
        static ftsim::Codec codec;
        if (!codec.Loaded()) {
            std::string error;
            EXPECT_TRUE(codec.Load(orvtest::BinDir().toStdString() + "/libBrisa64.so", &error)) << error;
        }
        return codec;
    }

    VentanaPrueba &Estacion(const QString &call, const QString &grid)
    {
        estaciones.push_back(std::make_unique<VentanaPrueba>());
        VentanaPrueba &w = *estaciones.back();
        w.show();
        w.EditMiCall->setText(call);
        w.EditMiGrid->setText(grid);
        w.ConstruirMensajes();
        QObject::connect(&w, &TForm59::TransmisionEmpezada, [this, &w](const QDateTime &t, const QString &m) {
            emitidos[&w].emplace(t.toMSecsSinceEpoch(), m);
        });
        QObject::connect(&w, &TForm59::QSOEntregado, [this, &w](bool guardado, const QStringList &textos) {
            entregas[&w] << (QStringList{guardado ? "guardado" : "rechazado"} + textos);
        });
        return w;
    }

    // The slot's audio as the other station hears it: standard texts
    // packed as such; in a CB QSO a two-call text as a message with a
    // nonstandard call and the rest as free text.
    static inline bool cbActivo = false;
    static int32_t Codificar(const char *msg, int32_t protocolo, int16_t *salida, int32_t max,
                             int32_t frecuencia)
    {
        ftsim::Codec &c = Codec();
        const QStringList w = QString::fromLatin1(msg).split(QLatin1Char(' '));
        if (cbActivo && w.size() == 2 && EsIndicativoCB(w[0]) && EsIndicativoCB(w[1]))
            return c.encode_nonstd(w[0].toLatin1().constData(), w[1].toLatin1().constData(), "", protocolo,
                                   salida, max, frecuencia);
        if (cbActivo)
            return c.encode_free(msg, protocolo, salida, max, frecuencia);
        if (std::strchr(msg, '<')) {
            // A call in angle brackets travels as its hash: packed the way
            // the window's transmit chain packs it (without its lead-in).
            TCodificadoresTX cod;
            cod.encode = c.encode;
            cod.encodeFree = c.encode_free;
            cod.encodeNonStd = c.encode_nonstd;
            TPeticionTX p;
            p.mensaje = QString::fromLatin1(msg);
            p.slot = 1;
            p.ft8 = protocolo == 1;
            p.frecuencia = frecuencia;
            const TResultadoTX r = CodificarMensajeTX(cod, p);
            const int n = r.ok ? int(r.buf.size()) - kSilencioTX : -1;
            if (n <= 0 || n > max)
                return -1;
            std::copy(r.buf.begin() + kSilencioTX, r.buf.end(), salida);
            return n;
        }
        return c.encode(msg, protocolo, salida, max, frecuencia);
    }
    static QString Decodificar(const QStringList &textos, bool cb)
    {
        cbActivo = cb;
        ftsim::Slot ranura;
        float frecuencia = 900;
        for (const QString &t : textos) {
            ftsim::Signal s;
            s.text = t.toStdString();
            s.snr_db = -5;
            s.dt = 0.5f;
            s.freq = frecuencia;
            frecuencia += 600;
            ranura.transmissions.push_back(s);
        }
        std::vector<int16_t> audio;
        std::string error;
        EXPECT_TRUE(ftsim::RenderSlot(ranura, &Codificar, audio, &error)) << error;
        return QString::fromStdString(ftsim::DecodeAudio(Codec(), true, audio));
    }

    // A loaded machine: while this says so for a window (given the ms into
    // the slot), its timers do not run.
    std::function<bool(const VentanaPrueba &, qint64)> ocupada;
    // A late decode: how many ms after the usual time a window gets the
    // decode of the slot that starts at `inicio` (ms), 0 for on time.
    std::function<qint64(const VentanaPrueba &, qint64 inicio)> retrasoDecode;
    struct DecodeTardio {
        qint64 cuando;
        VentanaPrueba *w;
        QString texto;
        QDateTime ranura;
    };
    std::vector<DecodeTardio> tardios;

    // Runs whole FT8 slots: the windows' timers every 100 ms (the
    // half-second one every 500 ms), then each window hears what the
    // others sent in that slot.
    void Correr(int ranuras, bool cb = false)
    {
        // The windows' own timers would also fire from the event loop
        // whenever a step takes long on a loaded machine, behind the back
        // of `ocupada`: here the fixture alone drives them.
        for (auto &w : estaciones) {
            w->Timer1->stop();
            w->TimerTX->stop();
        }
        for (int n = 0; n < ranuras; ++n) {
            const qint64 p = 15000;
            const qint64 inicio = (reloj.utc.toMSecsSinceEpoch() / p) * p;
            // The decode of a slot comes in 14 s after its start, as the
            // window's early decode does.
            auto hasta = [&](qint64 fin) {
                while (reloj.utc.toMSecsSinceEpoch() < fin) {
                    reloj.Advance(100);
                    const bool medio = reloj.utc.toMSecsSinceEpoch() % 500 == 0;
                    for (auto &w : estaciones) {
                        if (ocupada && ocupada(*w, reloj.utc.toMSecsSinceEpoch() % p))
                            continue;
                        w->TimerTXTimer();
                        if (medio)
                            w->Timer1Timer();
                    }
                    // The end of each played message is delivered from
                    // the event loop.
                    QCoreApplication::processEvents();
                    for (size_t i = 0; i < tardios.size();)
                        if (tardios[i].cuando <= reloj.utc.toMSecsSinceEpoch()) {
                            const DecodeTardio d = tardios[i];
                            tardios.erase(tardios.begin() + qsizetype(i));
                            d.w->MostrarDecodes(d.texto, d.ranura, 0);
                            d.w->VolcarTXPendiente(false);
                        } else {
                            ++i;
                        }
                }
            };
            hasta(inicio + 14000);
            const QDateTime t = QDateTime::fromMSecsSinceEpoch(inicio, Qt::UTC);
            for (auto &rx : estaciones) {
                QStringList oidos;
                for (auto &tx : estaciones)
                    if (tx != rx) {
                        auto rango = emitidos[tx.get()].equal_range(inicio);
                        for (auto it = rango.first; it != rango.second; ++it)
                            oidos << it->second;
                    }
                const qint64 tarde = retrasoDecode ? retrasoDecode(*rx, inicio) : 0;
                if (!oidos.isEmpty() && tarde > 0)
                    tardios.push_back({inicio + 14000 + tarde, rx.get(), Decodificar(oidos, cb), t});
                else if (!oidos.isEmpty())
                    rx->MostrarDecodes(Decodificar(oidos, cb), t, 0);
                rx->VolcarTXPendiente(false);
            }
            hasta(inicio + p);
        }
    }
    QStringList Emitidos(const TForm59 &w) const
    {
        QStringList l;
        const auto it = emitidos.find(&w);
        if (it != emitidos.end())
            for (const auto &e : it->second)
                l << QDateTime::fromMSecsSinceEpoch(e.first, Qt::UTC).toString("HH:mm:ss") + " " + e.second;
        return l;
    }
    static QStringList Panel(const TForm59 &w) { return w.MemoQSO->toPlainText().split(QLatin1Char('\n')); }
};
