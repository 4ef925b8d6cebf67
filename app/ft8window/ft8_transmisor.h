// The transmitter as the QSO sequencer sees it: whether it can be keyed,
// the audio of one message prepared, started, switched while on the air
// and stopped. The transmit chain brings the real one (audio output and
// push-to-talk); until then, and in tests and tools, a stand-in "plays"
// each message for its length on the window's clock.
#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

class TTransmisorFT8
{
  public:
    virtual ~TTransmisorFT8() = default;
    // Push-to-talk has a usable path.
    virtual bool PTTDisponible() const = 0;
    // Prepares the audio of one message for FT8 (ft8) or FT4; false with a
    // Spanish reason.
    virtual bool Preparar(const QString &texto, bool ft8, QString *error) = 0;
    // Keys and plays the prepared audio from its beginning.
    virtual bool Empezar() = 0;
    // Plays the newly prepared audio in place of the running one.
    virtual bool Cambiar() = 0;
    // The audio has played out.
    virtual bool Terminado() const = 0;
    virtual bool SalidaAbierta() const = 0;
    // Audio and push-to-talk off.
    virtual void Parar() = 0;
};

// Plays for the message's length (79 symbols of 0.16 s in FT8, 105 of
// 0.048 s in FT4) on the clock it is given; keys nothing.
class TTransmisorSimulado : public TTransmisorFT8
{
  public:
    explicit TTransmisorSimulado(std::function<QDateTime()> reloj) : reloj_(std::move(reloj)) {}
    bool PTTDisponible() const override { return true; }
    bool Preparar(const QString &texto, bool ft8, QString *error) override;
    bool Empezar() override;
    bool Cambiar() override;
    bool Terminado() const override;
    bool SalidaAbierta() const override { return sonando_; }
    void Parar() override { sonando_ = false; }

  private:
    std::function<QDateTime()> reloj_;
    QString texto_;
    int duracionMs_ = 0;
    QDateTime inicio_;
    bool sonando_ = false;
};

// The transmitter every new window gets (the stand-in when none is set).
using TFabricaTransmisor = std::function<std::unique_ptr<TTransmisorFT8>(std::function<QDateTime()> reloj)>;
void FijarFabricaTransmisor(TFabricaTransmisor fabrica);
std::unique_ptr<TTransmisorFT8> CrearTransmisor(std::function<QDateTime()> reloj);
