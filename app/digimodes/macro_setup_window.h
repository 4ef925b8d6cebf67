// The macro setup window: the captions, texts and colours of the digital
// modes window's twelve macro buttons and the AUTO TIME of the repeating
// CQ, read from and written to macro files. The buttons read their texts
// from this window's memos at every click.
#pragma once

#include "digimodes/macro_colors.h"
#include "digimodes/macro_file.h"

#include <QDialog>
#include <QWidget>

#include <algorithm>
#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

// The sixteen standard colours in 4 by 4 cells. A left click selects the
// foreground (text) colour, a right click the background colour; each
// selection is marked in its cell. -1 is no selection.
class TColorGrid : public QWidget
{
    Q_OBJECT

  public:
    explicit TColorGrid(QWidget *parent = nullptr);
    int ForegroundIndex() const { return FForeground; }
    int BackgroundIndex() const { return FBackground; }
    void SetForegroundIndex(int index);
    void SetBackgroundIndex(int index);
    // The cell under a point, or -1.
    int CellAt(const QPoint &p) const;
    QRect CellRect(int index) const;
    QSize sizeHint() const override { return QSize(120, 120); }

  signals:
    void Changed();

  protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;

  private:
    int FForeground = -1, FBackground = -1;
};

// The digital modes window's macro buttons as this window sees them.
class TMacroButtons
{
  public:
    virtual ~TMacroButtons() = default;
    virtual orv::TColor PanelColor(int k) = 0; // k = 1..12
    virtual orv::TColor FontColor(int k) = 0;
    virtual void SetPanelColor(int k, orv::TColor color) = 0;
    virtual void SetFontColor(int k, orv::TColor color) = 0;
    virtual void SetCaption(int k, const QString &caption) = 0;
    virtual void SetAutoTime(int seconds) = 0;
};

// Buttons kept in memory until the digital modes window binds its own:
// silver panels and white text, as that window is designed.
class TMacroButtonsMemoria : public TMacroButtons
{
  public:
    orv::TColor PanelColor(int k) override { return panel[Idx(k)]; }
    orv::TColor FontColor(int k) override { return font[Idx(k)]; }
    void SetPanelColor(int k, orv::TColor c) override { panel[Idx(k)] = c; }
    void SetFontColor(int k, orv::TColor c) override { font[Idx(k)] = c; }
    void SetCaption(int k, const QString &c) override { caption[Idx(k)] = c; }
    void SetAutoTime(int s) override { autoTime = s; }

    std::array<orv::TColor, orv::kMacroCount> panel = Filled(orv::clSilver);
    std::array<orv::TColor, orv::kMacroCount> font = Filled(orv::clWhite);
    std::array<QString, orv::kMacroCount> caption;
    int autoTime = 10;

  private:
    static int Idx(int k) { return std::clamp(k, 1, orv::kMacroCount) - 1; }
    static std::array<orv::TColor, orv::kMacroCount> Filled(orv::TColor c)
    {
        std::array<orv::TColor, orv::kMacroCount> a;
        a.fill(c);
        return a;
    }
};

class TForm14 : public QDialog
{
    Q_OBJECT

  public:
    explicit TForm14(QWidget *parent = nullptr);

    // The buttons the captions and colours go to (null: the window's own
    // memory). The caller keeps ownership.
    void SetBotones(TMacroButtons *buttons);
    TMacroButtons &Botones() { return FBotones ? *FBotones : FMemoria; }

    // Reads the default macro file (copying the shipped one into a program
    // folder without one). A file that cannot be read is reported in
    // Spanish and leaves the macros empty.
    void FormCreate();
    void ponbotones();
    // Macro k's text (1..12) with CR LF line breaks, and its caption.
    QString MacroText(int k) const;
    QString Caption(int k) const;
    void SetMacroText(int k, const QString &text);
    // The setup page of macro k with the grid preset from its colours, as a
    // right click on the macro's button opens it.
    void AbrirEnMacro(int k);

    void TabbedNotebook1Click();
    void Edit1KeyUp();
    void Button1Click();
    void Button2Click();
    void Button3Click();

    QTabWidget *TabbedNotebook1 = nullptr;
    std::array<QLineEdit *, orv::kMacroCount> texto{};
    std::array<QPlainTextEdit *, orv::kMacroCount> macro{};
    QLineEdit *Edit1 = nullptr;
    TColorGrid *ColorGrid1 = nullptr;
    QPushButton *Button1 = nullptr, *Button2 = nullptr, *Button3 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *Label40 = nullptr;
    orv::TMacroLineStore cofig;

  protected:
    void showEvent(QShowEvent *e) override;

  private:
    void LeerTextos();
    void ConstruirFichero();
    void PresetGrid(int k);

    TMacroButtons *FBotones = nullptr;
    TMacroButtonsMemoria FMemoria;
};
