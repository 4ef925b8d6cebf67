// The export window at its designed size: every caption is seen whole,
// with the fonts of this system and not only the ones it was drawn for.
#include "importexport/export_window.h"

#include "orv_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

TEST(ExportWindowLayout, RangeCaptionIsWholeAndClearOfItsNeighbours)
{
    TForm9 window;
    window.show();
    const QLabel *caption = window.Label4;
    const QRect r = caption->geometry();
    // Whole: wide enough for its longest word and tall enough for the
    // lines it breaks into.
    const QFontMetrics fm(caption->font());
    for (const QString &word : caption->text().split(u' '))
        EXPECT_LE(fm.horizontalAdvance(word), r.width()) << word.toStdString();
    const int needed =
        caption->wordWrap() ? caption->heightForWidth(r.width()) : caption->sizeHint().height();
    EXPECT_LE(needed, r.height());
    if (!caption->wordWrap()) {
        EXPECT_LE(fm.horizontalAdvance(caption->text()), r.width());
    }
    // Nothing drawn over it, nothing it runs under.
    const QWidget *neighbours[] = {window.Edit1, window.Label3, window.Memo2};
    for (const QWidget *w : neighbours)
        EXPECT_FALSE(r.intersects(w->geometry())) << w->objectName().toStdString();
    EXPECT_LE(r.right(), window.width());
}
