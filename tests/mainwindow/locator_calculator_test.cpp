// The locator calculator window, driven through its buttons offscreen.
#include "mainwindow/locator_calculator.h"
#include "platform/dialogs.h"

#include "../logcore/lookup_print.h"
#include "orv_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace
{

// Fixture for every test below: a freshly shown window, with the message boxes it raises collected
// in rec.requests so that a test can compare their texts.
class Calculator : public ::testing::Test
{
  protected:
    // Declaration order matters: home and rec are built before form and destroyed after it, so
    // they outlast the window.
    orvtest::TempHome home;
    orv::DialogRecorder rec{orv::BtnOk};
    TForm54 form;
    void SetUp() override { form.show(); }
};

TEST_F(Calculator, ShowingEmptiesEverything)
{
    form.Edit1->setText(QStringLiteral("40"));
    form.Label8->setText(QStringLiteral("12 Km"));
    // Hiding first is needed, because show() on a window already visible sends no new show event
    // and the fields would keep their text.
    form.hide();
    form.show();
    EXPECT_EQ(form.Edit1->text(), QString());
    EXPECT_EQ(form.Label8->text(), QStringLiteral("0 Km"));
    EXPECT_EQ(form.Label9->text(), QStringLiteral("0\u00BA"));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Locator Calculator 1.0"));
}

TEST_F(Calculator, BothWaysAndTheResult)
{
    form.Edit1->setText(QStringLiteral("40.3125"));
    form.Edit2->setText(QStringLiteral("-3.4583"));
    form.Button1->click();
    // Longitude: -3.4583 + 180 = 176.5417, giving I (160), 8 (16) and g (0.5417 * 12 = 6.5).
    // Latitude: 40.3125 + 90 = 130.3125, giving N (130), 0 and h (0.3125 * 24 = 7.5).
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("IN80gh"));
    // Point 2 still empty.
    EXPECT_EQ(form.Label8->text(), QStringLiteral("0 Km"));
    EXPECT_EQ(form.Label9->text(), QStringLiteral("0\u00BA"));

    // Mixed case is accepted. The result is the centre of the subsquare: -74 + 15/12 + 1/24 =
    // -72.708 and 41 + 17/24 + 1/48 = 41.729.
    form.Edit6->setText(QStringLiteral("fn31PR"));
    form.Button5->click();
    EXPECT_EQ(form.Edit4->text(), QStringLiteral("41.729"));
    EXPECT_EQ(form.Edit5->text(), QStringLiteral("-72.708"));
    EXPECT_EQ(form.Label8->text(), QStringLiteral("5661 Km"));
    // The bearing runs from point 1 to point 2, here west-northwest; swapping the points would
    // give an easterly one.
    EXPECT_EQ(form.Label9->text(), QStringLiteral("295.74\u00BA"));
    EXPECT_TRUE(rec.requests.isEmpty());

    // A longitude wider than six characters is written whole.
    form.Edit6->setText(QStringLiteral("BL11bh"));
    form.Button5->click();
    // The centre is -157.875, so the expected text fixes a value rounded to hundredths and padded
    // to three decimals.
    EXPECT_EQ(form.Edit5->text(), QStringLiteral("-157.880"));
}

TEST_F(Calculator, OtherPointEmptyGivesZero)
{
    form.Edit6->setText(QStringLiteral("IN80gh"));
    form.Button4->click(); // point 2 has no coordinates yet
    EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Las coordenadas no son correctas...")});
    form.Edit4->setText(QStringLiteral("40"));
    form.Edit5->setText(QStringLiteral("-3"));
    // A marker value: only a recalculation can turn it into the expected zero.
    form.Label8->setText(QStringLiteral("99 Km"));
    form.Button4->click();
    EXPECT_EQ(form.Edit6->text(), QStringLiteral("IN80ma"));
    EXPECT_EQ(form.Label8->text(), QStringLiteral("0 Km"));
    EXPECT_EQ(form.Label9->text(), QStringLiteral("0\u00BA"));
}

TEST_F(Calculator, LocatorOfWrongLengthIsRefused)
{
    form.Edit1->setText(QStringLiteral("1"));
    form.Edit2->setText(QStringLiteral("2"));
    for (const char *bad : {"IN8", "IN80g", ""}) {
        rec.requests.clear();
        form.Edit3->setText(QString::fromLatin1(bad));
        form.Button2->click();
        EXPECT_EQ(rec.texts(), QStringList{QStringLiteral("Introduce un Locator correcto...")}) << bad;
        // The length is checked before the coordinates are emptied, unlike the six-character
        // locator that fails to convert in the next test.
        EXPECT_EQ(form.Edit1->text(), QStringLiteral("1")) << bad; // untouched
    }
}

TEST_F(Calculator, UnreadableInputAbandonsTheCalculation)
{
    form.Edit4->setText(QStringLiteral("41.729"));
    form.Edit5->setText(QStringLiteral("-72.708"));
    form.Label8->setText(QStringLiteral("7 Km"));
    form.Edit1->setText(QStringLiteral("40,31")); // the strict reader wants "."
    form.Edit2->setText(QStringLiteral("-3.45"));
    form.Button1->click();
    EXPECT_EQ(form.Edit3->text(), QString());
    EXPECT_EQ(form.Label8->text(), QStringLiteral("7 Km"));

    // A locator that does not convert leaves the emptied fields empty.
    form.Edit3->setText(QStringLiteral("INx0gh"));
    form.Button2->click();
    EXPECT_EQ(form.Edit1->text(), QString());
    EXPECT_EQ(form.Edit2->text(), QString());
    EXPECT_EQ(form.Label8->text(), QStringLiteral("7 Km"));
    EXPECT_TRUE(rec.requests.isEmpty());
}

TEST_F(Calculator, TypingStopsAtSixCharacters)
{
    form.Edit3->setFocus();
    form.Edit3->clear();
    // insert() obeys the field's maximum length as typing does, so the seventh character is
    // dropped.
    for (QChar c : QStringLiteral("IN80ghX"))
        form.Edit3->insert(QString(c));
    EXPECT_EQ(form.Edit3->text(), QStringLiteral("IN80gh"));
}

} // namespace
