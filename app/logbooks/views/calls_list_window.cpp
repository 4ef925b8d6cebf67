/*
 * Fills a small tool window with the contacts handed to it and moves the log grid to the one
 * double-clicked. MostrarQSOs writes each contact's log row into a column one pixel wide, and
 * StringGrid1DblClick reads it back from there, so the grid is the only link between the two. The
 * log grid itself is looked up through the host at each double click and not kept.
 */
#include "logbooks/views/calls_list_window.h"

#include "logbooks/views/log_views_host.h"
#include "logcore/log_grid_view.h"
#include "platform/orv_logs.h"

#include <QVBoxLayout>

TForm17 *Form17 = nullptr;

namespace
{
constexpr int kAnchos[6] = {93, 79, 64, 64, 60, 1};
constexpr int kColFila = 5;
} // namespace

TForm17::TForm17(QWidget *parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    Form17 = this;
    setObjectName(QStringLiteral("Form17"));
    setWindowTitle(QStringLiteral("QSO`s con: "));

    StringGrid1.SetFixedRows(0);
    StringGrid1.SetFixedCols(0);
    StringGrid1.SetDefaultRowHeight(14);
    for (int c = 0; c < 6; ++c)
        StringGrid1.SetColWidths(c, kAnchos[c]);
    StringGrid1View = new TStringGridView(&StringGrid1, this);
    StringGrid1View->setObjectName(QStringLiteral("StringGrid1"));
    auto *todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->addWidget(StringGrid1View);
    resize(391, 131);

    connect(StringGrid1View, &QAbstractItemView::doubleClicked, this, &TForm17::StringGrid1DblClick);
}

TForm17::~TForm17()
{
    // A window built later puts itself in Form17, so the pointer is cleared only while it still
    // names this one.
    if (Form17 == this)
        Form17 = nullptr;
}

void TForm17::MostrarQSOs(const QString &titulo, const QList<QStringList> &filas)
{
    setWindowTitle(titulo);
    {
        GridUpdate lote(StringGrid1);
        StringGrid1.SetRowCount(1);
        // The row-number cell is emptied too: a list without contacts must
        // not keep the row of an earlier one.
        for (int c = 0; c < 6; ++c)
            StringGrid1.SetCell(c, 0, QString());
        StringGrid1.SetColWidths(kColFila, 1);
        for (const QStringList &f : filas) {
            // The last row is the blank one: the contact goes into it and another is added below.
            // Two contacts fill rows 0 and 1 and leave a row count of 3. An entry with fewer than
            // six texts gives empty cells, as value() returns an empty string past the end.
            const int r = StringGrid1.RowCount() - 1;
            for (int c = 0; c < 6; ++c)
                StringGrid1.SetCell(c, r, f.value(c));
            StringGrid1.SetRowCount(r + 2);
        }
    }
    show();
    raise();
}

void TForm17::StringGrid1DblClick()
{
    // The blank last row has no number here, which is how a double click on it ends without
    // touching the log.
    const QString numero = StringGrid1.Cells(kColFila, StringGrid1.Row());
    if (numero.isEmpty())
        return;
    TLogViewsHost *host = LogViewsHost();
    TStringGrid *log = host ? host->RejillaLog() : nullptr;
    if (!log)
        return;
    try {
        log->SetRow(numero.toInt());
    } catch (const EGridIndexError &) {
        // The contact was deleted after the list was filled: nothing to
        // select.
        TrazaError(QStringLiteral("QSO`s con: la fila ") + numero + QStringLiteral(" ya no está en el log"));
    }
}
