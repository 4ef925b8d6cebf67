// orvtool nimbalog-send CALL BANDA MODO FECHA HORA SENAL [REFERENCIA] |
// nimbalog-test: one contact to the Nimbalog web log, and the settings
// window's test, with the stored user, password and address. Exit 0 on
// success, 1 on failure.
#include "verbs.h"

#include "services/nimbalog/nimbalog.h"

#include <QTextStream>

namespace
{

int Enviar(const QStringList &args)
{
    if (args.size() < 6 || args.size() > 7) {
        QTextStream(stderr) << "uso: orvtool nimbalog-send CALL BANDA MODO FECHA HORA SENAL [REFERENCIA]\n";
        return 2;
    }
    const TAjustesNimbalog a = AjustesNimbalog();
    const TEnviarQSOThread envio(a.url, a.usuario, a.clave, args[0], args[1], args[2], args[3], args[4],
                                 args[5], args.value(6), nullptr, nullptr);
    const TResultadoNimbalog r = envio.Execute();
    QTextStream out(stdout);
    if (r.ok) {
        out << QStringLiteral("Añadido al Nimbalog (%1)").arg(args[0]) << "\n";
        return 0;
    }
    out << QStringLiteral("Nimbalog: ") << r.texto << "\n";
    return 1;
}

int Probar(const QStringList &args)
{
    if (!args.isEmpty()) {
        QTextStream(stderr) << "uso: orvtool nimbalog-test\n";
        return 2;
    }
    const TAjustesNimbalog a = AjustesNimbalog();
    QString error;
    QTextStream out(stdout);
    if (ProbarNimbalog(a.url, a.usuario, a.clave, error)) {
        out << "ok\n";
        return 0;
    }
    out << QStringLiteral("Error: ") << error << "\n";
    return 1;
}

} // namespace

static const OrvVerb regEnviar("nimbalog-send", "CALL BANDA MODO FECHA HORA SENAL [REFERENCIA]", Enviar);
static const OrvVerb regProbar("nimbalog-test", "", Probar);
