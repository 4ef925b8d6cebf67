// A slave's outbox of `n` contacts (EB0R, EB1R, ...), as if it had logged
// them all while the master was away: on the first connection they go up
// in one write, longer than a connection's buffer may hold unfinished.
// Shared by the three-station process test and the burst bench.
#pragma once

#include "stationlink/link_message.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

namespace nodetest
{

inline QByteArray BuzonDeContactos(int n, QStringList *llamadas = nullptr)
{
    QByteArray r;
    for (int i = 0; i < n; ++i) {
        const QString call = QStringLiteral("EB%1R").arg(i);
        if (llamadas)
            *llamadas << call;
        const QString m = MensajeComandoLog("Log", {{"BAND", "20M"},
                                                    {"CALL", call},
                                                    {"MODE", "SSB"},
                                                    {"QSO_DATE", "20240307"},
                                                    {"TIME_ON", "0900"},
                                                    {"RST_SENT", "59"},
                                                    {"RST_RCVD", "59"}});
        const QString id = QStringLiteral("%1").arg(i + 1, 32, 16, QChar('0')).toUpper();
        r += (id + "|1709800000|0|" + InsertarMsgId(m, id)).toLatin1() + "\r\n";
    }
    return r;
}

} // namespace nodetest
