// The sound card device of the engine.
#include "sound_device.h"

namespace
{
// No sound card: every open fails, so the engine retries as for a device
// that is missing.
class CNoSound : public CSoundDevice
{
  public:
    int InOpen(int) override { return 0; }
    void InClose() override {}
    int InRead(int16_t *) override { return 0; }
    int GetInBC() override { return 0; }
    int IsInOpen() const override { return 0; }
    int OutOpen(int) override { return 0; }
    int OutWrite(const int16_t *) override { return 0; }
    void OutAbort() override {}
    int GetOutBC() override { return 0; }
    int IsOutOpen() const override { return 0; }
    int IsOutBufFull() override { return 0; }
    int IsOutFirst() override { return 0; }
    int GetOutBCC() override { return 0; }
    void SetOutBCC(int) override {}
};
} // namespace

std::unique_ptr<CSoundDevice> CreateSoundCard()
{
    return std::make_unique<CNoSound>();
}
