// orvtool ft8-station: the FT8/FT4 window run offscreen over recorded slots
// on a simulated clock, as the station would have heard them.
//   orvtool ft8-station [--ft4] [--lbk CONTACTOS.lbk] [--cq] [--responder CALL]
//                       [--paridad auto|par|impar] [--no-guardar]
//                       [--informes HOST:PUERTO] [--muro FICHERO.png]
//                       [--tx-wav CARPETA] [--banda NOMBRE]
//                       --inicio AAAA-MM-DDTHH:MM:SSZ [--cola N] RANURA.wav...
// Each WAV file (12000 Hz, 16-bit, mono) is one slot, the first starting at
// --inicio (a slot boundary); --cola N adds N silent slots after them (2 by
// default) so the last slot's decodes come in. Capture starts one second
// before the first slot. The program folder is ORV_HOME (settings, logs);
// the codec libraries come from there or from beside orvtool.
//
// Prints one line per decoded message of every pass that reaches the
// window's decode intake:
//   DEC  TAB hh:nn:ss TAB SNR TAB dt TAB Hz TAB message   (main pass)
//   DEEP TAB ...                                          (deep pass)
// with the slot start, dt relative to the slot start ("0.00") and the audio
// frequency. A deep line is printed only for a message the slot has not
// printed yet, as the decode list adds only those. Every row the decode
// list adds prints
//   RX TAB caption TAB the seven columns TAB 0x flags in hex
// The window gets the program's callsign lookups (the tables shipped with
// the program); with --lbk the contact file is the open log book whose
// grid the worked-before marks read and into which finished QSOs go.
//
// The station transmits too, through the window's transmit chain with the
// push-to-talk of config.ini ("Transceiver", "Comport", "PortBool"; with
// Transceiver=2 the rig panel's radio, "HamlibModelo" and "HamlibPuerto",
// is linked before the run) and a null output that plays each message for
// its length on the run's clock, or with --tx-wav CARPETA one WAV file per
// transmission there (tx-001.wav, tx-002.wav ... as played, the TX level
// applied). --banda NOMBRE ("20M", "11M-B" ...) chooses the band at the
// start as the band list does. --cq starts with the CQ slot
// active and "Enable TX" ticked; --responder CALL answers CALL's first
// decoded CQ as a double click on its row would; --paridad chooses the
// transmit parity; --no-guardar answers No when the window asks whether to
// log a finished QSO (Yes otherwise). Each transmission put on the air
// prints
//   TX TAB hh:nn:ss (its slot start) TAB message [TAB the WAV file]
// each keying and release of the transmitter
//   PTT TAB hh:nn:ss.zzz TAB ON|OFF TAB VOX|COMn DTR|COMn RTS|CAT
// and each QSO handed to the log book
//   QSO TAB guardado|rechazado TAB the ten texts joined by "|"
// The verb waits for the log book's background save before it exits.
//
// --informes sends the run's reception reports to HOST:PUERTO (UDP) with the
// dial on the 20 m calling frequency (14074 kHz FT8, 14080 kHz FT4), the
// station being the one of config.ini; on the simulated clock the first
// batch goes out 300 to 360 s after the window came up. --muro saves the
// waterfall at the end of the run as the window's capture button does.
#include "verbs.h"

#include "ft8window/ft8_audio_devices.h"
#include "ft8window/ft8_audio_input.h"
#include "ft8window/ft8_audio_salida.h"
#include "ft8window/ft8_bandas.h"
#include "ft8window/ft8_host.h"
#include "ft8window/ft8_salida_wav.h"
#include "ft8window/ft8_simulation.h"
#include "ft8window/ft8_slot_clock.h"
#include "ft8window/ft8_wav_source.h"
#include "ft8window/ft8_window.h"
#include "logcore/book_lock.h"
#include "logcore/callsign_lookup.h"
#include "logcore/log_grid.h"
#include "logcore/log_save.h"
#include "logcore/reference_tables.h"
#include "logcore/shipped_tables.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/program_folder.h"
#include "platform/ptt.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace
{

const char *const kUso = "[--ft4] [--lbk CONTACTOS.lbk] [--cq] [--responder CALL] [--paridad auto|par|impar] "
                         "[--no-guardar] [--informes HOST:PUERTO] [--muro FICHERO.png] [--tx-wav CARPETA] "
                         "[--banda NOMBRE] --inicio "
                         "AAAA-MM-DDTHH:MM:SSZ [--cola N] RANURA.wav...";

int Uso()
{
    std::fprintf(stderr, "uso: orvtool ft8-station %s\n", kUso);
    return 2;
}

int Rechazo(const QString &texto)
{
    std::fprintf(stderr, "%s\n", qPrintable(texto));
    return 1;
}

// The machine as the run sees it: the WAV files as the one input, no real
// output.
struct TDispositivosSimulados : TDispositivosAudio {
    QStringList Entradas() override { return {QStringLiteral("Ficheros WAV")}; }
    QStringList Salidas() override { return {QStringLiteral("Salida nula")}; }
    bool EntradaUtilizable(int n) override { return n == 0; }
    bool SalidaUtilizable(int n) override { return n == 0; }
};

// The contact file as the open log book's grid; a QSO handed over becomes
// its new row (in the entry row, with a new entry row after it) and the
// book is saved in the background.
struct TLibroAbierto : TAnfitrionFT8 {
    TStringGrid rejilla{0, 0};
    QString ruta;
    uint64_t revision = 1;
    int FilasRejilla() const override { return rejilla.RowCount(); }
    QString CeldaRejilla(int col, int fila) const override { return rejilla.Cells(col, fila); }
    uint64_t RevisionRejilla() const override { return revision; }
    bool LibroCargado() const override { return !ruta.isEmpty(); }
    TResultadoAltaFT8 AltaQSO(const TQSOFT8 &q) override
    {
        if (rejilla.ColCount() < kLogColumns)
            rejilla.SetColCount(kLogColumns);
        if (rejilla.RowCount() < 2)
            rejilla.SetRowCount(2);
        qint64 mayor = 0;
        for (int r = 1; r <= rejilla.RowCount() - 2; ++r)
            mayor = std::max(mayor, rejilla.Cells(kColNumeral, r).trimmed().toLongLong());
        const int r = rejilla.RowCount() - 1;
        const std::pair<int, QString> celdas[] = {
            {kColNumeral, QString::number(mayor + 1).rightJustified(5, QLatin1Char('0'))},
            {kColDistintivo, q.indicativo},
            {kColUtc, q.hora},
            {kColFecha, q.fecha},
            {kColBanda, q.banda},
            {kColModo, q.modo},
            {kColRstE, q.rstEnv},
            {kColRstR, q.rstRec},
            {kColLocator, q.locator},
            {kColComentarios, q.comentario},
            {kColFrecuencia, q.frec}};
        for (const auto &c : celdas)
            rejilla.SetCell(c.first, r, c.second);
        rejilla.SetRowCount(rejilla.RowCount() + 1);
        rejilla.SetCell(kColNumeral, rejilla.RowCount() - 1, QStringLiteral(">>"));
        ++revision;
        Tguardando(rejilla, ruta);
        return {true, false, QString()};
    }
};

// The radio of the rig panel's settings as the push-to-talk's CAT link.
struct TEnlaceRigTool : TEnlaceCAT {
    std::unique_ptr<TOmniRigX> rig;
    TOmniRigX *OmniRig() const override { return rig.get(); }
    bool Conectado() const override { return rig && rig->Connected(); }
};

// Links the radio and waits (real time, at most 15 s) for its first reading.
bool ConectarRig(TEnlaceRigTool &enlace, QString *error)
{
    enlace.rig = std::make_unique<TOmniRigX>();
    enlace.rig->Connect(LeeConfigRig());
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 15000 &&
           (enlace.rig->Connecting() || (enlace.rig->Connected() && enlace.rig->Rig1->Status() != ST_ONLINE)))
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (enlace.rig->Connected() && enlace.rig->Rig1->Status() == ST_ONLINE)
        return true;
    *error = enlace.rig->Rig1->LastError();
    return false;
}

QString Dt(double v)
{
    QString t = QString::number(v, 'f', 2);
    return t == QLatin1String("-0.00") ? QStringLiteral("0.00") : t;
}

int run(const QStringList &args)
{
    bool ft8 = true;
    QString inicioTexto;
    int cola = 2;
    QStringList ficheros;
    QString lbk;
    bool cq = false, noGuardar = false;
    QString responder;
    int paridad = 0;
    QString informesHost, muro, txWav, banda;
    int informesPuerto = 0;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--ft4")) {
            ft8 = false;
        } else if (a == QLatin1String("--lbk") && i + 1 < args.size()) {
            lbk = args[++i];
        } else if (a == QLatin1String("--cq")) {
            cq = true;
        } else if (a == QLatin1String("--no-guardar")) {
            noGuardar = true;
        } else if (a == QLatin1String("--responder") && i + 1 < args.size()) {
            responder = args[++i].trimmed().toUpper();
        } else if (a == QLatin1String("--paridad") && i + 1 < args.size()) {
            const QString v = args[++i];
            paridad = v == QLatin1String("par")
                          ? 1
                          : (v == QLatin1String("impar") ? 2 : (v == QLatin1String("auto") ? 0 : -1));
            if (paridad < 0)
                return Rechazo(QStringLiteral("--paridad necesita auto, par o impar: ") + v);
        } else if (a == QLatin1String("--informes") && i + 1 < args.size()) {
            const QString v = args[++i];
            const int dos = int(v.lastIndexOf(QLatin1Char(':')));
            bool ok = false;
            informesPuerto = dos > 0 ? v.mid(dos + 1).toInt(&ok) : 0;
            informesHost = dos > 0 ? v.left(dos).trimmed() : QString();
            if (!ok || informesPuerto < 1 || informesPuerto > 65535 || informesHost.isEmpty())
                return Rechazo(QStringLiteral("--informes necesita HOST:PUERTO: ") + v);
        } else if (a == QLatin1String("--tx-wav") && i + 1 < args.size()) {
            txWav = args[++i];
        } else if (a == QLatin1String("--banda") && i + 1 < args.size()) {
            banda = args[++i].trimmed().toUpper();
        } else if (a == QLatin1String("--muro") && i + 1 < args.size()) {
            muro = args[++i];
        } else if (a == QLatin1String("--inicio") && i + 1 < args.size()) {
            inicioTexto = args[++i];
        } else if (a == QLatin1String("--cola") && i + 1 < args.size()) {
            bool ok = false;
            cola = args[++i].toInt(&ok);
            if (!ok || cola < 0)
                return Rechazo(QStringLiteral("--cola necesita un número de ranuras (0 o más): ") + args[i]);
        } else if (a.startsWith(QLatin1String("--"))) {
            return Uso();
        } else {
            ficheros << a;
        }
    }
    if (inicioTexto.isEmpty() || ficheros.isEmpty())
        return Uso();

    const QDateTime inicio = QDateTime::fromString(inicioTexto, QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    if (!inicio.isValid() || !inicioTexto.endsWith(QLatin1Char('Z')))
        return Rechazo(QStringLiteral("--inicio no es una hora UTC AAAA-MM-DDTHH:MM:SSZ: ") + inicioTexto);
    const QDateTime inicioUtc(inicio.date(), inicio.time(), Qt::UTC);
    const int periodo = PeriodoRanuraMs(ft8);
    if (inicioUtc.toMSecsSinceEpoch() % periodo != 0)
        return Rechazo(QStringLiteral("--inicio ") + inicioTexto +
                       QStringLiteral(" no es el comienzo de una ranura ") +
                       (ft8 ? QStringLiteral("FT8 (cada 15 s)") : QStringLiteral("FT4 (cada 7,5 s)")));

    int indiceBanda = -1;
    if (!banda.isEmpty()) {
        for (int i = 0; i < kNumBandasFT8; ++i)
            if (banda == QLatin1String(BandasFT8()[size_t(i)].nombre))
                indiceBanda = i;
        if (indiceBanda < 0)
            return Rechazo(QStringLiteral("--banda no es una banda de la lista (160M ... 2M): ") + banda);
    }
    std::shared_ptr<TDestinoWav> destinoWav;
    if (!txWav.isEmpty()) {
        if (!QDir().mkpath(txWav))
            return Rechazo(QStringLiteral("No se pudo crear la carpeta ") + txWav);
        destinoWav = std::make_shared<TDestinoWav>(txWav);
    }

    TLibroAbierto libro;
    // The book is the station's open one: held for the whole run.
    std::unique_ptr<EscrituraDeLibro> retencion;
    if (!lbk.isEmpty()) {
        retencion = std::make_unique<EscrituraDeLibro>(lbk);
        if (!retencion->Permitida())
            return Rechazo(retencion->Mensaje());
        try {
            LoadStringGrid(libro.rejilla, lbk, false);
            libro.ruta = lbk;
        } catch (const LogFileError &e) {
            return Rechazo(e.message());
        }
    }

    QString error;
    const std::shared_ptr<TFuenteWav> fuente = TFuenteWav::Cargar(ficheros, inicioUtc, periodo, &error);
    if (!fuente)
        return Rechazo(error);

    // The window's settings live in the program folder, never in the
    // operator's own store.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, orv::ProgramFolder());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, orv::ProgramFolder());
    orv::SetDialogHook([noGuardar](const orv::DialogRequest &r) {
        if (r.kind == orv::DialogKind::Question)
            return noGuardar ? int(orv::BtnNo) : int(orv::BtnYes);
        std::fprintf(stderr, "AVISO: %s\n", qPrintable(r.text));
        return r.defaultButton;
    });
    if (!informesHost.isEmpty()) {
        GuardarAjusteFT8(QStringLiteral("FT8InformesHost"), informesHost);
        GuardarAjusteFT8(QStringLiteral("FT8InformesPuerto"), QString::number(informesPuerto));
        GuardarAjusteFT8(QStringLiteral("FT8Miravel"), QStringLiteral("1"));
    }
    FijarFabricaDispositivosAudio([] { return std::make_unique<TDispositivosSimulados>(); });
    FijarFabricaEntradaAudio([fuente] { return fuente->NuevaEntrada(); });
    if (destinoWav)
        FijarFabricaSalidaAudio([destinoWav] { return CrearSalidaWav(destinoWav); });
    TEnlaceRigTool enlace;
    // A rig set up in the settings is linked whatever keys it (VOX too):
    // the band guard reads its dial before anything goes out. Without one
    // the band is not checked, and that is said.
    if (LeerConfigPTT().modo == pttCat || RigCATConfigurado()) {
        QString errorRig;
        if (!ConectarRig(enlace, &errorRig)) {
            FijarFabricaSalidaAudio(nullptr);
            FijarFabricaEntradaAudio(nullptr);
            FijarFabricaDispositivosAudio(nullptr);
            orv::SetDialogHook(nullptr);
            return Rechazo(QStringLiteral("No se pudo conectar el equipo (CAT): ") + errorRig);
        }
        SetEnlaceCATPrograma(&enlace);
    } else {
        std::fprintf(stderr,
                     "AVISO: Sin CAT: la banda no se comprueba; pon el equipo en la banda y en USB\n");
    }

    InstalarTablasReferencia(CargarTablasEnviadas());
    if (!lbk.isEmpty())
        SetAnfitrionFT8(&libro);

    orv::ManualClock reloj;
    reloj.utc = inicioUtc.addMSecs(-1000);
    orv::SetClockForTests(&reloj);

    int estado = 0;
    {
        auto ventana = std::make_unique<TForm59>();
        QSet<QString> impresos; // slot caption + message
        QObject::connect(
            ventana.get(), &TForm59::PasadaDecodes,
            [&impresos](const QString &texto, const QDateTime &inicioRanura, double offset, bool profunda) {
                const QString hora = inicioRanura.toString(QStringLiteral("HH:mm:ss"));
                for (const QString &linea : texto.split(QLatin1Char('\n'))) {
                    const QStringList f = QString(linea).remove(QLatin1Char('\r')).split(QLatin1Char('\t'));
                    if (f.size() < 4)
                        continue;
                    const QString mensaje = f.mid(3).join(QLatin1Char('\t'));
                    const QString clave = hora + QLatin1Char('\t') + mensaje.simplified();
                    if (profunda && impresos.contains(clave))
                        continue;
                    impresos.insert(clave);
                    std::printf("%s\t%s\t%s\t%s\t%s\t%s\n", profunda ? "DEEP" : "DEC", qPrintable(hora),
                                qPrintable(f[0].trimmed()),
                                qPrintable(Dt(f[1].trimmed().toDouble() - offset)),
                                qPrintable(f[2].trimmed()), qPrintable(mensaje));
                }
                std::fflush(stdout);
            });
        TForm59 *w = ventana.get();
        if (!informesHost.isEmpty())
            w->FUltimaFrecuenciaCAT = ft8 ? 14074000 : 14080000;
        w->PaisDeIndicativo = ::PaisDeIndicativo;
        w->DxccDeIndicativo = ::DxccDeIndicativo;
        w->PaisCBDeIndicativo = ::PaisCBDeIndicativo;
        w->ContinenteDeIndicativo = ::ContinenteDeIndicativo;
        QObject::connect(w->ModeloLista, &QAbstractItemModel::rowsInserted,
                         [w](const QModelIndex &, int a, int b) {
                             for (int i = a; i <= b; ++i) {
                                 const TFilaRX *f = w->ModeloLista->Fila(i);
                                 QStringList campos{QStringLiteral("RX"), f->hora};
                                 for (const QString &s : f->sub)
                                     campos << s;
                                 campos << QStringLiteral("0x") + QString::number(f->flags, 16).toUpper();
                                 std::printf("%s\n", qPrintable(campos.join(QLatin1Char('\t'))));
                             }
                             std::fflush(stdout);
                         });
        QObject::connect(w, &TForm59::TransmisionEmpezada, [w](const QDateTime &inicioTX, const QString &m) {
            const QString wav = w->FCadenaTX ? w->FCadenaTX->Destino() : QString();
            std::printf("TX\t%s\t%s%s\n", qPrintable(inicioTX.toString(QStringLiteral("HH:mm:ss"))),
                        qPrintable(m), qPrintable(wav.isEmpty() ? QString() : QLatin1Char('\t') + wav));
            std::fflush(stdout);
        });
        QObject::connect(w, &TForm59::PTTCambiado, [w](bool on, const QString &como) {
            std::printf("PTT\t%s\t%s\t%s\n",
                        qPrintable(w->AhoraUTC().toString(QStringLiteral("HH:mm:ss.zzz"))), on ? "ON" : "OFF",
                        qPrintable(como));
            std::fflush(stdout);
        });
        QObject::connect(w, &TForm59::QSOEntregado, [](bool guardado, const QStringList &textos) {
            std::printf("QSO\t%s\t%s\n", guardado ? "guardado" : "rechazado",
                        qPrintable(textos.join(QLatin1Char('|'))));
            std::fflush(stdout);
        });
        if (!responder.isEmpty()) {
            // The first CQ of that call is answered as a double click on its
            // row would.
            auto contestado = std::make_shared<bool>(false);
            QObject::connect(w->ModeloLista, &QAbstractItemModel::rowsInserted,
                             [w, responder, contestado](const QModelIndex &, int a, int b) {
                                 for (int i = a; i <= b && !*contestado; ++i) {
                                     const QString m = w->ModeloLista->Fila(i)->Mensaje();
                                     if (!EsCQ(m) || IndicativoEmisor(m) != responder)
                                         continue;
                                     *contestado = true;
                                     w->SeleccionarDXDeLista(i);
                                     w->FTXManual = true;
                                     w->ContestarDX();
                                 }
                             });
        }
        ventana->show();
        w->ComboBoxParidad->setCurrentIndex(paridad);
        w->FParidad = paridad;
        if (cq) {
            w->ActivarMensaje(0, true);
            w->MarcarEnableTX(true);
        }
        if (!ventana->CapturaAbierta()) {
            estado = Rechazo(QStringLiteral("No se pudo iniciar la recepción FT8/FT4"));
        } else {
            if (!ft8) {
                // As a change of mode does: receive starts again in FT4.
                ventana->ComboBoxModo->setCurrentIndex(1);
                if (ventana->FProtocolo != 0) {
                    ventana->PararCaptura();
                    ventana->IniciarCaptura();
                }
                ventana->CargarBandas();
            }
            if (indiceBanda >= 0) {
                ventana->ComboBoxBanda->setCurrentIndex(indiceBanda);
                ventana->AplicarBanda(indiceBanda);
            }
            TSimulacionFT8 sim(*ventana, reloj, fuente);
            const QDateTime fin = inicioUtc.addMSecs(qint64(periodo) * (ficheros.size() + cola));
            if (!sim.AvanzarHasta(fin) || !sim.EsperarTodo())
                estado = Rechazo(QStringLiteral("Un decode no terminó a tiempo"));
        }
        QString error;
        if (estado == 0 && !muro.isEmpty() && !ventana->GuardarImagenMuro(muro, &error))
            estado = Rechazo(QStringLiteral("No se pudo guardar el muro: ") + error);
        ventana->hide();
    }
    SetEnlaceCATPrograma(nullptr);
    enlace.rig.reset();
    FijarFabricaSalidaAudio(nullptr);
    // The book's background saves are written before the verb ends.
    EsperarGuardadosPendientes();
    orv::SetClockForTests(nullptr);
    SetAnfitrionFT8(nullptr);
    orv::SetDialogHook(nullptr);
    FijarFabricaEntradaAudio(nullptr);
    FijarFabricaDispositivosAudio(nullptr);
    return estado;
}

const OrvVerb reg("ft8-station", kUso, run, true);

} // namespace
