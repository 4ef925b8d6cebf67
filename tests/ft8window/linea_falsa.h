// A serial port for the push-to-talk tests: every open, line change and
// close is written down (a pseudo terminal has no modem lines); an open can
// be made to fail.
#pragma once

#include "platform/ptt.h"

#include <QStringList>

struct Lineas {
    QStringList eventos;
    int abiertos = 0;
    bool fallaAbrir = false;
};

class LineaFalsa : public TLineaSerie
{
  public:
    explicit LineaFalsa(Lineas *l) : l_(l) {}
    ~LineaFalsa() override { Cerrar(); }
    bool Abrir(const QString &puerto, QString *error) override
    {
        l_->eventos << QStringLiteral("open ") + puerto;
        if (l_->fallaAbrir) {
            *error = QStringLiteral("no existe");
            return false;
        }
        ++l_->abiertos;
        abierto_ = true;
        return true;
    }
    bool PonerDTR(bool on) override
    {
        l_->eventos << QStringLiteral("DTR %1").arg(on);
        return true;
    }
    bool PonerRTS(bool on) override
    {
        l_->eventos << QStringLiteral("RTS %1").arg(on);
        return true;
    }
    void Cerrar() override
    {
        if (abierto_) {
            abierto_ = false;
            --l_->abiertos;
            l_->eventos << QStringLiteral("close");
        }
    }

  private:
    Lineas *l_;
    bool abierto_ = false;
};
