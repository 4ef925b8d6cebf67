// "Impimir Log" (TForm18): the printed log listing. The menu command builds
// the listing from the log grid, keeps it as lista.rtf in the program
// folder, lays it out on A4 pages and shows them here, one tab per page;
// "Print" sends them to a printer chosen in the print dialog.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QPrintPreviewWidget;
class QPrinter;
class QPushButton;
class QTabBar;
class QTextDocument;
class QWidget;

class TForm18 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm18(QWidget *parent = nullptr);
    ~TForm18() override;

    QWidget *Panel1 = nullptr;
    QPushButton *Button1 = nullptr; // "Print"
    QPrintPreviewWidget *PrintPreview = nullptr;
    QTabBar *PageNavigator = nullptr;
    // The listing (the rich-text box of the original window).
    QTextDocument *RichEdit1 = nullptr;

    // Steps of the menu command before the window shows: builds the listing
    // from the host's log grid, callsign and name, writes lista.rtf (a
    // failure is told and the listing goes on) and lays out the pages.
    // False when a listing is being laid out already.
    bool PrepararListado();
    // Lays the listing out on preview pages.
    void RenderRichEdit();
    void FormShow();
    // Page tabs in step with the preview's pages and current page.
    void PrintPreviewChange();
    void PageNavigatorChange(int index);
    void Button1Click();

    // The lines of the last listing.
    const QStringList &Lineas() const { return lineas_; }
    int TotalPages() const;
    QPrinter *Impresora() const { return printer_.get(); }

    // The print dialog: true when the operator confirmed it (the printer
    // then holds his choice). Tests answer in his place.
    using DialogoImpresion = std::function<bool(QPrinter *printer, QWidget *parent)>;
    static void SetDialogoImpresionForTests(DialogoImpresion hook);

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void Pintar(QPrinter *printer);

    std::unique_ptr<QPrinter> printer_;
    QStringList lineas_;
    bool ocupado_ = false;
};

extern TForm18 *Form18;
