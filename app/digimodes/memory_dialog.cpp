/*
 * Takes one frequency as up to six digits, stores the text under the key in MemoryKey and shows it
 * on the memory's button. MemoryKey and MemoryButton are read only on accepting, so the caller has
 * to set them before that. Accepting and cancelling both end in done(), which empties the field
 * for the next use.
 */
#include "digimodes/memory_dialog.h"

#include "platform/settings_store.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

TForm39::TForm39(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form39"));
    setWindowTitle(QStringLiteral("Frecuencia"));
    auto *label = new QLabel(QStringLiteral("Introduce frecuencia en KHZ:"), this);
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setMaxLength(6);
    Edit1->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), Edit1));
    Button1 = new QPushButton(QStringLiteral("Aceptar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // With autoDefault off on both buttons QDialog does not press one on Enter by itself; the
    // returnPressed connection below is the one path.
    Button1->setAutoDefault(false);
    Button2 = new QPushButton(QStringLiteral("Cancelar"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setAutoDefault(false);
    auto *botones = new QHBoxLayout;
    botones->addWidget(Button1);
    botones->addWidget(Button2);
    auto *todo = new QVBoxLayout(this);
    todo->addWidget(label);
    todo->addWidget(Edit1);
    todo->addLayout(botones);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Button1->click(); });
}

void TForm39::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

void TForm39::FormShow()
{
    Edit1->setFocus();
}

void TForm39::Button1Click()
{
    const QString khz = Edit1->text();
    // Without text or key nothing is stored, yet the dialog still closes as accepted. MemoryButton
    // reads as null once its button is destroyed.
    if (!khz.isEmpty() && !MemoryKey.isEmpty()) {
        grabakey(QString(), MemoryKey, khz);
        if (MemoryButton)
            MemoryButton->setText(khz);
    }
    accept();
}

void TForm39::Button2Click()
{
    reject();
}

void TForm39::done(int r)
{
    // accept() and reject() both arrive here, so Button1Click has to copy the text before it calls
    // accept().
    FormClose();
    QDialog::done(r);
}

void TForm39::FormClose()
{
    Edit1->clear();
}
