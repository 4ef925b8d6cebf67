// SmartScan in the digital modes window: the two scanner components VARI2
// and VARI3 under the scanning logic, the 21 ms scan timer, the hit list
// Memo4 with its flash, and the jump to a hit.
#include "digimodes/digimodes_enlaces.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>

using namespace orv;

namespace
{

// Works on a copy of the widget's palette, so roles other than Base and Text keep their colours
// when it is set back.
void ColoresLista(QPlainTextEdit *m, const QColor &fondo, const QColor &letra)
{
    QPalette p = m->palette();
    p.setColor(QPalette::Base, fondo);
    p.setColor(QPalette::Text, letra);
    m->setPalette(p);
}

} // namespace

// ------------------------------------------------------------- the engines

void TMotorScan::SetCarrier(int hz)
{
    K->SetRxCarrier(0, static_cast<int16_t>(hz));
}

int TMotorScan::Carrier()
{
    return K->GetRxCarrier(0);
}

int TMotorScan::SnDb()
{
    return SnToDb(K->GetSN(0));
}

void TMotorScan::SetAfc(bool on)
{
    K->SetAFC(0, on ? 1 : 0);
}

// Unlike SetAfc, these two settings take no channel number. They leave AFC itself on or off as it
// was.
void TMotorScan::SetAfcWidthLevel(int width, int level)
{
    K->SetwAFCWidth(static_cast<int16_t>(width));
    K->SetwAFCLevel(static_cast<int16_t>(level));
}

// AFC is off after every start, so a caller that wants it must call SetAfc afterwards.
void TMotorScan::Start()
{
    // Receive only: a scanner never keys and never reports.
    K->SetbTX(false);
    K->SetbReqRX(true);
    K->SetbActive(true);
    K->SetbNET(false);
    K->SetRXEnabled(0, 1);
    K->SetAFC(0, 0);
}

// Clears only the active flag and AFC. The receive request and the channel enable stay set, and
// Start sets them again anyway.
void TMotorScan::Stop()
{
    K->SetbActive(false);
    K->SetAFC(0, 0);
}

// -------------------------------------------------------------- the window

bool TForm11_64::TEnlaceScan::MainTransmitting()
{
    return F.VARI->bTX();
}

int TForm11_64::TEnlaceScan::MainCarrier()
{
    return F.VARI->GetRxCarrier(0);
}

bool TForm11_64::TEnlaceScan::Rtty()
{
    const int item = F.CBMode->currentIndex();
    // Goes by position in CBMode, so reordering its items changes the result. With nothing
    // selected the index is -1 and the answer is false.
    return item == 1 || item == 2;
}

int TForm11_64::TEnlaceScan::SpeedIndex()
{
    return F.CBSpeed->currentIndex();
}

// The flash has no timer of its own: the colour stays until Memo4SetNormalColor runs, on a click
// or focus in the list or when the scanners start.
void TForm11_64::TEnlaceScan::AddHitLine(const QString &line, bool flash)
{
    F.Memo4->appendPlainText(line);
    F.Memo4->moveCursor(QTextCursor::End);
    F.Memo4->ensureCursorVisible();
    if (flash)
        F.Memo4Flash();
}

// SetSmartScan gives both bars the range 0 to 1499, and QProgressBar ignores a value outside its
// range. The label shows the second position only.
void TForm11_64::TEnlaceScan::ShowProgress(int p1, int p2)
{
    F.ProgressBar1->setValue(p1);
    F.ProgressBar2->setValue(p2);
    F.Label39->setText(QString::number(p2));
}

void TForm11_64::TEnlaceScan::ShowThreshold(int db)
{
    F.Label38->setText(QString::number(db));
}

void TForm11_64::TEnlaceScan::TuneMain(int hz)
{
    F.VARI->SetRxCarrier(0, static_cast<int16_t>(hz));
    // The views and the carrier label follow, as after a click on the
    // spectrum.
    F.VIEW->SetwCursorFreq(static_cast<int16_t>(hz));
    F.XKlvView1->SetwCursorFreq(static_cast<int16_t>(hz));
    F.Label4->setText(QString::number(hz) + QStringLiteral("Hz"));
}

void TForm11_64::TEnlaceScan::TakeCallsign(const QString &call)
{
    F.TomarIndicativo(call, true);
}

// Call once, since each call would add another set of connections. The link object must exist
// before TSmartScan, which is built on a reference to it.
void TForm11_64::CrearSmartScan()
{
    FEnlaceScan = std::make_unique<TEnlaceScan>(*this);
    Scan = std::make_unique<TSmartScan>(*FEnlaceScan);
    Scan->FMemo4FlashEnabled = SpeedButton18->isChecked();
    ApplyScanProfile();
    {
        // Keeps the slider from emitting valueChanged while it takes over the threshold already
        // held in Scan. Signals resume when the block ends.
        const QSignalBlocker sinEco(TrackBar5);
        TrackBar5->setValue(Scan->FSnrThresholdDb);
    }
    connect(ScanTimer, &QTimer::timeout, this, &TForm11_64::ScanTimerTimer);
    // The first argument, 2 or 3, tells Scan which scanner decoded the text.
    connect(VARI2, &TKalvi::OnRxChar, this,
            [this](int16_t n, const QString &s, int16_t) { Scan->ScannerRxChar(2, n, s); });
    connect(VARI3, &TKalvi::OnRxChar, this,
            [this](int16_t n, const QString &s, int16_t) { Scan->ScannerRxChar(3, n, s); });
}

void TForm11_64::ApplyScanProfile()
{
    Scan->ApplyScanProfile(FEnlaceScan->Rtty(), VARI->GetSpeed(0));
}

// Switching off also drops the frequency holds and the hit list, which StopSmartScan alone leaves
// in place. The bars then rest at 1499, completely full.
void TForm11_64::SetSmartScan(bool on)
{
    if (on) {
        Memo4->show();
        for (QProgressBar *b : {ProgressBar1, ProgressBar2}) {
            b->setRange(0, 1499);
            b->setValue(0);
        }
        StartSmartScan();
        return;
    }
    StopSmartScan();
    Scan->ClearFreqHolds();
    Memo4->clear();
    Memo4->hide();
    for (QProgressBar *b : {ProgressBar1, ProgressBar2})
        b->setValue(1499);
}

// The scanners are started and given the main engine's mode and speed before the timer runs, so no
// tick finds them on old settings.
void TForm11_64::StartSmartScan()
{
    StartScanners();
    SyncScannerModes();
    ScanTimer->start();
}

void TForm11_64::StopSmartScan()
{
    ScanTimer->stop();
    Scan->StopScanners();
}

void TForm11_64::StartScanners()
{
    Scan->StartScanners();
    Memo4SetNormalColor();
}

void TForm11_64::SyncScannerModes()
{
    for (TKalvi *k : {VARI2, VARI3}) {
        k->SetMode(0, VARI->GetMode(0));
        k->SetSpeed(0, VARI->GetSpeed(0));
    }
}

void TForm11_64::ScanTimerTimer()
{
    Scan->ScanTimerTimer();
}

void TForm11_64::Memo4SetNormalColor()
{
    const QPalette p = palette();
    // An empty style name is treated like "Windows" and takes the Base and Text colours; other
    // styles take the window colours.
    if (StyleName.compare(QLatin1String("Windows"), Qt::CaseInsensitive) == 0 || StyleName.isEmpty())
        ColoresLista(Memo4, p.color(QPalette::Base), p.color(QPalette::Text));
    else
        ColoresLista(Memo4, p.color(QPalette::Window), p.color(QPalette::WindowText));
}

void TForm11_64::Memo4Flash()
{
    ColoresLista(Memo4, ColorFromBgr(clLime), Qt::black);
}

void TForm11_64::Memo4DblClick(const QPoint &pos)
{
    const QTextBlock linea = Memo4->cursorForPosition(pos).block();
    if (linea.isValid())
        Scan->Memo4DblClick(linea.text());
}

bool TForm11_64::Memo4Event(QObject *o, QEvent *e)
{
    // Memo4 and its viewport are separate event sources: mouse events over the text reach the
    // viewport, while focus goes to Memo4.
    if (o != Memo4->viewport() && o != Memo4)
        return false;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::FocusIn:
        Memo4SetNormalColor();
        break;
    case QEvent::MouseButtonDblClick:
        // cursorForPosition expects viewport coordinates, so only the viewport's double click is
        // used. Returning true stops the editor from also selecting a word; the other events pass
        // on.
        if (o == Memo4->viewport()) {
            Memo4DblClick(static_cast<QMouseEvent *>(e)->position().toPoint());
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}
