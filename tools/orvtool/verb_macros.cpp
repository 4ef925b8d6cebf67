// orvtool macro-expand / kvt-roundtrip / cq-call: the digital modes
// window's transmit macros and SmartScan's CQ reader without the window.
//   macro-expand FICHERO.kvt K [--ahora AAAA-MM-DDTHH:NN:SS] [CAMPO=VALOR ...]
//     macro K of the file clicked as its button would be: one JSON object
//     {"texto","tx","rx","limpia","auto"} with the text appended to the
//     transmit buffer (CR LF kept) and the steering obeyed.
//   kvt-roundtrip ENTRADA.kvt SALIDA.kvt: reads a macro file and writes it
//     back with the writer.
//   cq-call: one line of received text per input line, the callsign it
//     calls CQ with (empty when none) per output line.
#include "verbs.h"

#include "digimodes/macro_control.h"
#include "digimodes/macro_file.h"
#include "digimodes/smartscan.h"
#include "logcore/app_info.h"
#include "platform/clock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

namespace
{

// Runs the macro and CQ code from the command line, with a fixed clock, a timer that is only a
// flag and a window that records calls in memory. macro-expand fills the window's fields from the
// arguments, loads the macro set, performs one click through TMacroControl and prints what window
// and timer recorded. The other two verbs call the file store and the CQ reader directly. Errors
// go through Falla, whose result becomes the exit code: 2 for bad arguments, 1 when reading or
// writing fails.
int Falla(const QString &texto, int code = 1)
{
    std::fprintf(stderr, "%s\n", texto.toUtf8().constData());
    return code;
}

// Local time fixed by --ahora.
class TRelojFijo : public orv::Clock
{
  public:
    explicit TRelojFijo(const QDateTime &local) : FLocal(local) {}
    // Constant, so the time between two ticks is 0 for code that measures it.
    uint32_t TickMs() override { return 1; }
    // Converted with the machine's time zone, so one --ahora value can give different UTC times on
    // different machines.
    QDateTime NowUtc() override { return FLocal.toUTC(); }
    QDateTime NowLocal() override { return FLocal; }

  private:
    QDateTime FLocal;
};

// Start and Stop schedule nothing; the flag just keeps the last request, which MacroExpand prints
// as "auto".
class TTemporizador : public orv::TMacroTimer
{
  public:
    void Start() override { on = true; }
    void Stop() override { on = false; }
    bool Active() const override { return on; }
    bool on = false;
};

// A window that only records what the click asked for.
class TVentanaGrabada : public orv::TMacroWindow
{
  public:
    // k counts from 1 and texts from 0, so macro 1 reads texts[0]. There is no range check here:
    // MacroExpand refuses a k outside 1..kMacroCount before it clicks.
    QString MacroText(int k) override { return set.texts[k - 1]; }
    orv::TMacroCampos Campos() override { return campos; }
    void AppendTx(const QString &t) override { buffer += t; }
    void ClearTx() override { buffer.clear(); }
    // Stays false even after KeyTx, so the control sees an idle transmitter during the whole
    // click.
    bool Transmitting() override { return false; }
    // tx and rx are set and not reset, so both are true when one macro asks for both.
    void KeyTx() override { tx = true; }
    void ReqRx() override { rx = true; }
    // The contact fields are emptied as the window empties them, before the
    // values are read.
    void ClearFields(bool) override
    {
        // The bool argument is ignored, and fields not named here, such as numeral and signal,
        // keep their values.
        limpia = true;
        campos.indi.clear();
        campos.suNombre.clear();
        campos.inter.clear();
    }
    int PttInterface() override { return 0; }
    bool CatConnected() override { return false; }
    void RigToReceive() override {}
    void Message(const QString &) override {}
    void LightIndicator(int) override {}
    QString CqCaption() override { return set.captions[0]; }
    void SetCqCaption(const QString &) override {}
    orv::TColor CqPanelColor() override { return orv::clSilver; }
    void SetCqPanelColor(orv::TColor) override {}
    void SetCqFontColor(orv::TColor) override {}
    QString TxButtonCaption() override { return QStringLiteral("TX"); }
    void SetTxButtonCaption(const QString &) override {}
    void PressTxButton() override {}
    QString DefaultFileLine(int) override { return {}; }
    void EditColors(int) override {}

    orv::TMacroSet set;
    orv::TMacroCampos campos;
    QString buffer;
    bool tx = false, rx = false, limpia = false;
};

bool PonerCampo(orv::TMacroCampos &c, const QString &nombre, const QString &valor)
{
    // The pointers lead into the caller's struct, so a match writes straight to it. Names are
    // compared with case: "INDI" matches, "indi" does not. The version field has no entry and
    // cannot be set from the command line.
    const std::pair<const char *, QString *> campos[] = {
        {"MIINDI", &c.miIndi},         {"INDI", &c.indi},       {"SIGNAL", &c.signal},
        {"REFERENCIA", &c.referencia}, {"LOCATOR", &c.locator}, {"MINOMBRE", &c.miNombre},
        {"FRECUENCIA", &c.frecuencia}, {"BANDA", &c.banda},     {"SUNOMBRE", &c.suNombre},
        {"NUMERAL", &c.numeral},       {"INTER", &c.inter},
    };
    for (const auto &[n, campo] : campos)
        if (nombre == QLatin1String(n)) {
            *campo = valor;
            return true;
        }
    return false;
}

int MacroExpand(const QStringList &args)
{
    const char *uso =
        "uso: orvtool macro-expand FICHERO.kvt K [--ahora AAAA-MM-DDTHH:NN:SS] [CAMPO=VALOR ...]";
    if (args.size() < 2)
        return Falla(QString::fromUtf8(uso), 2);
    bool ok = false;
    const int k = args[1].toInt(&ok);
    if (!ok || k < 1 || k > orv::kMacroCount)
        return Falla(QStringLiteral("Número de macro no válido (1 a 12): ") + args[1], 2);
    TVentanaGrabada v;
    v.campos.version = GetAppVersion();
    // Stays null without --ahora, and then the program's clock is left alone.
    std::unique_ptr<TRelojFijo> reloj;
    for (int i = 2; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--ahora")) {
            if (i + 1 >= args.size())
                return Falla(QStringLiteral("Falta el valor de --ahora"), 2);
            // ++i consumes the value, so the loop does not take it for a CAMPO=VALOR pair, and
            // args[i] in the error below is already the date text.
            QDateTime t = QDateTime::fromString(args[++i], QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            if (!t.isValid())
                return Falla(QStringLiteral("Fecha y hora no válidas: ") + args[i], 2);
            reloj = std::make_unique<TRelojFijo>(t);
            continue;
        }
        // Splits at the first "=", so "INTER=A=B" stores "A=B" and "INDI=" stores an empty value.
        // A missing "=" gives -1 and an empty name gives 0; both are refused. When a field is
        // repeated, the last value stays.
        const int igual = args[i].indexOf(QLatin1Char('='));
        if (igual <= 0 || !PonerCampo(v.campos, args[i].left(igual), args[i].mid(igual + 1)))
            return Falla(QStringLiteral("Campo desconocido: ") + args[i], 2);
    }
    orv::TMacroLineStore store;
    QString error;
    if (!store.LoadFromFile(args[0], &error))
        return Falla(error);
    store.ReadCaptionsAndTexts(v.set);
    // Installed only after the last early return: an error exit between here and the reset would
    // leave the program's clock pointing at a destroyed object.
    if (reloj)
        orv::SetClockForTests(reloj.get());
    auto temporizador = std::make_unique<TTemporizador>();
    // The plain pointer is taken before the timer moves into the control. It is valid only while
    // the control lives, so the JSON is built inside the block.
    TTemporizador *t = temporizador.get();
    {
        orv::TMacroControl control(v, std::move(temporizador));
        // Macro 1 has a click handler of its own; 2 to kMacroCount share MacroClick.
        if (k == 1)
            control.SpeedButton1Click();
        else
            control.MacroClick(k);
        QJsonObject o;
        o.insert(QStringLiteral("texto"), v.buffer);
        o.insert(QStringLiteral("tx"), v.tx);
        o.insert(QStringLiteral("rx"), v.rx);
        o.insert(QStringLiteral("limpia"), v.limpia);
        o.insert(QStringLiteral("auto"), t->on);
        std::printf("%s\n", QJsonDocument(o).toJson(QJsonDocument::Compact).constData());
    }
    // Reset once the control is gone and before reloj is destroyed at the end of the function.
    if (reloj)
        orv::SetClockForTests(nullptr);
    return 0;
}

int KvtRoundtrip(const QStringList &args)
{
    if (args.size() != 2)
        return Falla(QStringLiteral("uso: orvtool kvt-roundtrip ENTRADA.kvt SALIDA.kvt"), 2);
    orv::TMacroLineStore store;
    QString error;
    if (!store.LoadFromFile(args[0], &error))
        return Falla(error);
    orv::TMacroSet set;
    store.ReadCaptionsAndTexts(set);
    store.ReadColors(set);
    // Build works from set, so captions, texts and colors must all have been read into it first;
    // what is saved then comes from the writer.
    store.Build(set);
    if (!store.SaveToFile(args[1], &error))
        return Falla(error);
    return 0;
}

int CqCall(const QStringList &args)
{
    if (!args.isEmpty())
        return Falla(QStringLiteral("uso: orvtool cq-call < TEXTO"), 2);
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly))
        return Falla(QStringLiteral("no se puede leer la entrada"));
    QTextStream s(&in);
    s.setEncoding(QStringConverter::Utf8);
    QString linea;
    // An empty input line still goes through the loop and prints its result, so output lines stay
    // in step with input lines.
    while (s.readLineInto(&linea))
        std::printf("%s\n", orv::ExtractCQCall(linea).toUtf8().constData());
    return 0;
}

} // namespace

static const OrvVerb regExpand("macro-expand",
                               "FICHERO.kvt K [--ahora AAAA-MM-DDTHH:NN:SS] [CAMPO=VALOR ...]", MacroExpand);
static const OrvVerb regRoundtrip("kvt-roundtrip", "ENTRADA.kvt SALIDA.kvt", KvtRoundtrip);
static const OrvVerb regCq("cq-call", "", CqCall);
