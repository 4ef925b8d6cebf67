// The windows of the ADIF and Cabrillo imports: a progress window that
// reads the file (TForm38 for ADIF, TForm40 for Cabrillo) and a review
// window where the operator marks the contacts to take (TForm6, TForm10)
// and appends them to the open log book. Both imports share one progress
// window class and one review window class; the four windows differ in
// their texts and in how a review row becomes a log row.
#pragma once

#include "importexport/log_rows.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QStringList>

#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableView;

// The rows of a review grid: "IMPORTAR" ("SI"/"NO") in column 0, then the
// fields read. Read-only for the view; the window changes column 0.
class TReviewModel : public QAbstractTableModel
{
    Q_OBJECT
  public:
    explicit TReviewModel(QStringList titles, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetRows(std::vector<QStringList> rows);
    const std::vector<QStringList> &Rows() const { return rows_; }
    void SetMark(int row, const QString &mark);
    void SetAllMarks(const QString &mark);

  private:
    QStringList titles_;
    std::vector<QStringList> rows_;
};

class TImportReviewWindow;

// Progress window "Importando", shown while a file is read and while the
// marked rows are appended.
class TImportProgressWindow : public QDialog
{
    Q_OBJECT
  public:
    QLabel *Label1;
    QLabel *Label2; // count line
    QLabel *Label3; // warning, in red
    QLabel *Label4; // running count (ADIF only; null otherwise)
    QProgressBar *ProgressBar1;

    // Sets the bar (clamped to its range) and repaints the window at once.
    void SetProgress(int value);

    // Starts the reading. While a review window is open the window only
    // shows the append's progress; shown then for another import, it says
    // so and closes.
    void FormShow();

  protected:
    TImportProgressWindow(const QString &label1, bool runningCount, QWidget *parent);
    void showEvent(QShowEvent *e) override;
    virtual TImportReviewWindow *Review() const = 0;
    // Reads the import file into the review grid, then closes this window
    // and shows the review window.
    virtual void Read() = 0;
};

// Review window: the grid, "Todos"/"Ninguno", "No Importar" and the append.
class TImportReviewWindow : public QDialog
{
    Q_OBJECT
  public:
    QPushButton *SpeedButton1; // "&Cancelar"
    QPushButton *SpeedButton2; // "&Importar Contactos seleccionados"
    QLabel *Label1;
    QLabel *Label2;         // green count line
    QGroupBox *RadioGroup1; // "Seleccionar"
    QRadioButton *Todos;
    QRadioButton *Ninguno;
    QCheckBox *CheckBox1; // "No Importar" (duplicates)
    QTableView *StringGrid1;
    TReviewModel *Model;

    // Empties the grid (titles only).
    void limpiaimporta();
    void FormShow();
    void RadioGroup1Click();
    void StringGrid1DblClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // True while the marked rows are being appended.
    bool Appending() const { return appending_; }
    // The records the reader refused, for the report after the append.
    void SetRefused(int n) { refused_ = n; }
    // The fields the reader left out, as the summary names them.
    void SetLeftOut(const QString &leftOut) { leftOut_ = leftOut; }

  protected:
    TImportReviewWindow(const QString &caption, const QStringList &titles, QWidget *parent);
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

    virtual TImportProgressWindow *Progress() const = 0;
    // The marked rows as log rows.
    virtual std::vector<orv::ie::TLogRow> MarkedLogRows() const = 0;
    // The progress window's texts at the start of the append.
    virtual void ShowAppendStart(int marked) = 0;

  private:
    bool appending_ = false;
    int refused_ = 0;
    QString leftOut_;
};

// ADIF review window.
class TForm6 : public TImportReviewWindow
{
    Q_OBJECT
  public:
    explicit TForm6(QWidget *parent = nullptr);
    ~TForm6() override;

  protected:
    TImportProgressWindow *Progress() const override;
    std::vector<orv::ie::TLogRow> MarkedLogRows() const override;
    void ShowAppendStart(int marked) override;
};

// ADIF progress window.
class TForm38 : public TImportProgressWindow
{
    Q_OBJECT
  public:
    explicit TForm38(QWidget *parent = nullptr);
    ~TForm38() override;
    void importar();

  protected:
    TImportReviewWindow *Review() const override;
    void Read() override { importar(); }
};

// Cabrillo review window.
class TForm10 : public TImportReviewWindow
{
    Q_OBJECT
  public:
    explicit TForm10(QWidget *parent = nullptr);
    ~TForm10() override;

  protected:
    TImportProgressWindow *Progress() const override;
    std::vector<orv::ie::TLogRow> MarkedLogRows() const override;
    void ShowAppendStart(int marked) override;
};

// Cabrillo progress window.
class TForm40 : public TImportProgressWindow
{
    Q_OBJECT
  public:
    explicit TForm40(QWidget *parent = nullptr);
    ~TForm40() override;
    void importacabrillo();

  protected:
    TImportReviewWindow *Review() const override;
    void Read() override { importacabrillo(); }
};

// The windows, created once by the main window (null before).
extern TForm6 *Form6;
extern TForm38 *Form38;
extern TForm10 *Form10;
extern TForm40 *Form40;

// Empties the review grid before an import, as the main window's import
// menu items do before they show the progress window (which then reads the
// chosen file). While that import's review is open nothing is emptied: the
// progress window refuses the new import instead.
void LimpiarRevisionADIF();
void LimpiarRevisionCabrillo();
