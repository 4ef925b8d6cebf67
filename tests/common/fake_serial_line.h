// A serial port for the push-to-talk tests: every open, line change and
// close is written down (a pseudo terminal has no modem lines); an open can
// be made to fail.
#pragma once

#include "platform/ptt.h"

#include <QStringList>

struct FakePorts {
    QStringList events;
    bool openFails = false;
    int open = 0;
};

class FakeLine : public TLineaSerie
{
  public:
    explicit FakeLine(FakePorts *p) : p_(p) {}
    ~FakeLine() override { Cerrar(); }
    bool Abrir(const QString &puerto, QString *error) override
    {
        if (p_->openFails) {
            *error = QStringLiteral("ocupado");
            return false;
        }
        p_->events << QStringLiteral("open ") + puerto;
        ++p_->open;
        abierto_ = true;
        return true;
    }
    bool PonerDTR(bool on) override
    {
        p_->events << QStringLiteral("DTR %1").arg(on);
        return abierto_;
    }
    bool PonerRTS(bool on) override
    {
        p_->events << QStringLiteral("RTS %1").arg(on);
        return abierto_;
    }
    void Cerrar() override
    {
        if (!abierto_)
            return;
        abierto_ = false;
        --p_->open;
        p_->events << QStringLiteral("close");
    }

  private:
    FakePorts *p_;
    bool abierto_ = false;
};
