/*
 * Shows each CB division with its state in the log, and recalculates when the button is pressed.
 * Button1Click takes the result of CalcularDivisiones, writes it into StringGrid1 and then shows
 * the summary. The view paints from that grid, and a delegate on the state column asks the window
 * for the background of each row, so the cell texts alone decide the colours.
 */
#include "logbooks/views/cb_divisions_window.h"

#include "logbooks/views/log_views_host.h"
#include "logcore/log_grid_view.h"
#include "logcore/reference_tables.h"
#include "platform/dialogs.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

TForm35 *Form35 = nullptr;

namespace
{

constexpr int kAnchos[3] = {47, 231, 84};

// The state column: "Trabajada" on the grid's colour, "Confirmada" on lime,
// the text 2 pixels in from the cell's corner.
class DelegadoEstado : public QStyledItemDelegate
{
  public:
    explicit DelegadoEstado(const TForm35 *ventana, QObject *parent)
        : QStyledItemDelegate(parent), ventana_(ventana)
    {
    }
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The base class paints every cell first. For a worked or confirmed one the fill below
        // then covers the whole cell, selection colour included, and the text is drawn again in
        // black.
        QStyledItemDelegate::paint(p, option, index);
        const QString texto = index.data().toString();
        if (texto != kDivisionTrabajada && texto != kDivisionConfirmada)
            return;
        p->save();
        // The view's row number is used directly as the grid row, so the two must stay in step;
        // sorting or filtering in the view would give wrong colours.
        p->fillRect(option.rect, ventana_->ColorEstado(index.row()));
        p->setPen(Qt::black);
        p->drawText(option.rect.adjusted(2, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop, texto);
        p->restore();
    }

  private:
    const TForm35 *ventana_;
};

} // namespace

TForm35::TForm35(QWidget *parent) : QDialog(parent)
{
    Form35 = this;
    setObjectName(QStringLiteral("Form35"));
    setWindowTitle(QStringLiteral("Estadísticas CB27"));
    setModal(true);
    setSizeGripEnabled(true);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedHeight(49);
    Button1 = new QPushButton(QStringLiteral("Actualizar"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Label1 = new QLabel(QStringLiteral("División"), Panel1);
    Label2 = new QLabel(QStringLiteral("Nombre de la Entidad"), Panel1);
    Label3 = new QLabel(QStringLiteral("Estado"), Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label3->setObjectName(QStringLiteral("Label3"));
    // The captions stand over their columns.
    auto *panel = new QVBoxLayout(Panel1);
    panel->setContentsMargins(4, 2, 4, 0);
    panel->setSpacing(2);
    auto *boton = new QHBoxLayout;
    boton->addWidget(Button1);
    boton->addStretch();
    auto *titulos = new QHBoxLayout;
    titulos->setSpacing(0);
    // Each caption over its column; a column grows when the font makes
    // its caption wider than the column.
    int anchos[3];
    const QLabel *titulo[3] = {Label1, Label2, Label3};
    // A caption 50 pixels wide makes the first column 56 instead of 47; one 30 pixels wide leaves
    // it at 47.
    for (int c = 0; c < 3; ++c)
        anchos[c] = std::max(kAnchos[c], titulo[c]->sizeHint().width() + 6);
    Label1->setFixedWidth(anchos[0]);
    Label2->setFixedWidth(anchos[1]);
    titulos->addWidget(Label1);
    titulos->addWidget(Label2);
    // Label3 has no fixed width and takes the rest of the panel, as nothing stands to its right.
    titulos->addWidget(Label3, 1);
    panel->addLayout(boton);
    panel->addLayout(titulos);

    StringGrid1.SetFixedRows(0);
    StringGrid1.SetFixedCols(0);
    StringGrid1.SetDefaultRowHeight(20);
    // The grid must use the same widths as the captions, not kAnchos, or the two would drift apart
    // with a wide font.
    for (int c = 0; c < 3; ++c)
        StringGrid1.SetColWidths(c, anchos[c]);
    StringGrid1View = new TStringGridView(&StringGrid1, this);
    StringGrid1View->setObjectName(QStringLiteral("StringGrid1"));
    QPalette pal = StringGrid1View->palette();
    // ColorEstado returns this same colour for a worked division, so its cell blends into the grid
    // and only the confirmed ones stand out.
    pal.setColor(QPalette::Base, ColorFondo());
    pal.setColor(QPalette::Text, Qt::black);
    StringGrid1View->setPalette(pal);
    // A view does not take ownership of its delegate; the view is given as the parent so that both
    // are deleted together.
    StringGrid1View->setItemDelegateForColumn(2, new DelegadoEstado(this, StringGrid1View));

    auto *todo = new QVBoxLayout(this);
    todo->setContentsMargins(0, 0, 0, 0);
    todo->setSpacing(0);
    todo->addWidget(Panel1);
    todo->addWidget(StringGrid1View, 1);
    resize(390, 401);

    connect(Button1, &QPushButton::clicked, this, &TForm35::Button1Click);
}

TForm35::~TForm35()
{
    if (Form35 == this)
        Form35 = nullptr;
}

QColor TForm35::ColorEstado(int fila) const
{
    const QString &estado = StringGrid1.Cells(2, fila);
    if (estado == kDivisionConfirmada)
        return QColor(0, 255, 0);
    return ColorFondo();
}

void TForm35::Button1Click()
{
    TLogViewsHost *host = LogViewsHost();
    const TStringGrid *log = host ? host->RejillaLog() : nullptr;
    // With no host or no log this grid takes the log's place, so the divisions are still listed,
    // without states and with both counts at 0.
    const TStringGrid vacio;
    const EstadisticaDivisiones e = CalcularDivisiones(TablasReferencia()->Divisiones(), log ? *log : vacio);
    {
        // The inner block ends the grid update before the message is shown, so the new rows are in
        // place while the operator reads the summary.
        GridUpdate lote(StringGrid1);
        StringGrid1.SetRowCount(1);
        // Row 0 outlives the cut to one row, so its old texts are wiped by hand; with an empty
        // division table it is the row that remains.
        for (int c = 0; c < 3; ++c)
            StringGrid1.SetCell(c, 0, QString());
        StringGrid1.SetRowCount(std::max<int>(1, int(e.filas.size())));
        for (int r = 0; r < int(e.filas.size()); ++r) {
            const FilaDivision &f = e.filas[size_t(r)];
            StringGrid1.SetRowCells(r, {f.numero, f.nombre, f.estado});
        }
    }
    orv::ShowMessage(ResumenDivisiones(e), this);
}
