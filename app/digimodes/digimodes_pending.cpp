// SmartScan, the macro buttons' colours and the <AUTO> repeat of the
// digital modes window. The window calls them where they belong; their
// own code fills them in.
#include "digimodes/digimodes_window.h"

void TForm11_64::Memo4SetNormalColor() {}
void TForm11_64::SetSmartScan(bool) {}
void TForm11_64::StopSmartScan() {}
void TForm11_64::StartScanners() {}
void TForm11_64::SyncScannerModes() {}
void TForm11_64::ApplyScanProfile() {}
void TForm11_64::CrearSmartScan() {}
void TForm11_64::ColorearMacros() {}
void TForm11_64::RestAuto() {}
void TForm11_64::MacroAuto() {}
void TForm11_64::RestaurarColoresMacro1() {}
