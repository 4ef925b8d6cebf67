// The digital modes window as the macro logic, the macro setup window and
// SmartScan see it: adapters from their interfaces to the window's own
// controls and engines.
#pragma once

#include "digimodes/digimodes_window.h"
#include "digimodes/macro_control.h"
#include "digimodes/macro_setup_window.h"
#include "digimodes/smartscan.h"

// Serves two interfaces from one object: the macro logic calls the first group of methods and the
// setup window the second. Both groups reach the same buttons and the same stored colours, so a
// change made from one side is what the other reads next.
struct TForm11_64::TEnlaceMacros final : orv::TMacroWindow, TMacroButtons {
    explicit TEnlaceMacros(TForm11_64 &f) : F(f) {}

    // What the macros need.
    QString MacroText(int k) override;
    orv::TMacroCampos Campos() override;
    void AppendTx(const QString &text) override;
    void ClearTx() override;
    bool Transmitting() override;
    void KeyTx() override;
    void ReqRx() override;
    void ClearFields(bool withCallsign) override;
    int PttInterface() override;
    bool CatConnected() override;
    void RigToReceive() override;
    void Message(const QString &text) override;
    void LightIndicator(int k) override;
    QString CqCaption() override;
    void SetCqCaption(const QString &caption) override;
    // The CQ button is macro 1 in the per-macro colours, so no separate CQ colour has to be kept
    // in step.
    orv::TColor CqPanelColor() override { return F.MacroPanelColor(1); }
    void SetCqPanelColor(orv::TColor color) override { F.SetMacroPanelColor(1, color); }
    void SetCqFontColor(orv::TColor color) override { F.SetMacroFontColor(1, color); }
    QString TxButtonCaption() override;
    void SetTxButtonCaption(const QString &caption) override;
    void PressTxButton() override { F.BtnTXClick(); }
    QString DefaultFileLine(int i) override;
    void EditColors(int k) override;

    // What the setup window writes.
    orv::TColor PanelColor(int k) override { return F.MacroPanelColor(k); }
    orv::TColor FontColor(int k) override { return F.MacroFontColor(k); }
    void SetPanelColor(int k, orv::TColor color) override { F.SetMacroPanelColor(k, color); }
    void SetFontColor(int k, orv::TColor color) override { F.SetMacroFontColor(k, color); }
    void SetCaption(int k, const QString &caption) override;
    void SetAutoTime(int seconds) override;

    // Not owned: the window holds this adapter, which must not be used once the window is gone.
    TForm11_64 &F;
};

// One scanner engine.
class TMotorScan final : public orv::TScanEngine
{
  public:
    explicit TMotorScan(TKalvi *&k) : K(k) {}
    void SetCarrier(int hz) override;
    int Carrier() override;
    int SnDb() override;
    void SetAfc(bool on) override;
    void SetAfcWidthLevel(int width, int level) override;
    void Start() override;
    void Stop() override;

  private:
    // Refers to the window's pointer variable, not to the engine it held at construction, so an
    // engine assigned later is the one used.
    TKalvi *&K;
};

// What SmartScan sees of the window: the two scanner engines wrapped as M2 and M3, and the main
// engine and hit list through F.
struct TForm11_64::TEnlaceScan final : orv::TScanWindow {
    explicit TEnlaceScan(TForm11_64 &f) : F(f), M2(f.VARI2), M3(f.VARI3) {}

    // Id 3 selects VARI3; any other id falls back to VARI2, so the returned reference is valid for
    // every id.
    orv::TScanEngine &Scanner(int id) override { return id == 3 ? M3 : M2; }
    bool MainTransmitting() override;
    int MainCarrier() override;
    bool Rtty() override;
    int SpeedIndex() override;
    void AddHitLine(const QString &line, bool flash) override;
    void ShowProgress(int p1, int p2) override;
    void ShowThreshold(int db) override;
    void TuneMain(int hz) override;
    void TakeCallsign(const QString &call) override;

    TForm11_64 &F;
    TMotorScan M2, M3;
};
