/*
 * Fills and shows a small read-only note window that sizes itself to its four lines of text.
 */
#include "qslprint/card_info.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QVBoxLayout>

TForm52 *Form52 = nullptr;

TForm52::TForm52(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form52"));
    setWindowTitle(QStringLiteral("Info"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QStringList lineas = {
        QStringLiteral("Estos campos, además de introducir texto personalizado, "),
        QStringLiteral("también puedes utilizar las columnas \"Dirección 2\", "),
        QStringLiteral("\"País\" y \"C.P.\" de la tabla. Introduce cualquiera de los "),
        QStringLiteral("nombres de las 3 columnas para mostrar el dato concreto.")};
    Memo1->setPlainText(lineas.join(QLatin1Char('\n')));
    // Big enough for the four lines whole.
    const QFontMetrics m(Memo1->font());
    int ancho = 0;
    // The widest line decides the width, because with wrapping off a longer line would run past
    // the edge instead of breaking.
    for (const QString &l : lineas)
        ancho = std::max(ancho, m.horizontalAdvance(l));
    // The extra 24 and 20 pixels leave room around the text. With both scroll bars off, a box too
    // small would cut the note with no bar to reach the rest.
    Memo1->setFixedSize(ancho + 24, m.lineSpacing() * int(lineas.size()) + 20);
    auto *capa = new QVBoxLayout(this);
    capa->addWidget(Memo1);
    // The window takes its size from the fixed box, so the user cannot resize it.
    capa->setSizeConstraint(QLayout::SetFixedSize);
}
