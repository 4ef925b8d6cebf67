// Readable gtest output for the texts and records of the lookup tests.
#pragma once

#include "logcore/callsign_lookup.h"

#include <QString>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const datosindi &d, std::ostream *os)
{
    *os << '{';
    for (const QString *s :
         {&d.prefijo, &d.nombre, &d.itu, &d.cq, &d.conti, &d.locator, &d.lati, &d.longi, &d.huso, &d.dxcc})
        *os << '"' << s->toStdString() << "\" ";
    *os << '}';
}
