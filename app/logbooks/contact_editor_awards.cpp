// TForm5's Diplomas page: the contact's award references (kept in the
// contact only when it is saved) and the awards list, whose new names are
// written to diplomas.orv and sent to the other stations at once.
#include "logbooks/awards_list.h"
#include "logbooks/contact_editor.h"
#include "logbooks/contact_editor_host.h"
#include "platform/dialogs.h"
#include "platform/orv_logs.h"
#include "platform/text_codec.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

// Reads both inputs before clearing them, since the entry text is built from their current
// contents. Index -1 leaves the combo with no award chosen for the next reference.
void TForm5::SpeedButton6Click()
{
    ListBox1->addItem(ReferenciaDiploma(Edit13->text(), ComboBox4->currentText()));
    ComboBox4->setCurrentIndex(-1);
    Edit13->clear();
}

void TForm5::SpeedButton7Click()
{
    if (diplomasIlegibles_) {
        // Writing now would leave the file with this one name.
        orv::ShowWarning(QStringLiteral("No se puede leer el fichero de diplomas (diplomas.orv); "
                                        "no se añade el diploma para no perder la lista."),
                         this);
        return;
    }
    const QString respuesta =
        Pregunta(QStringLiteral("Nuevo Diploma"), QStringLiteral("Teclea el nombre del Diploma"), QString());
    // Cancel gives back the initial text, which is empty here, so Cancel and a blank answer both
    // leave the list alone.
    if (respuesta.isEmpty())
        return;
    const QString nombre = orv::MayusculasCp1252(respuesta);
    QStringList nombres;
    for (int i = 0; i < ComboBox4->count(); ++i)
        nombres << ComboBox4->itemText(i);
    // The same index is used for the combo and for `nombres`, so the list that is written and sent
    // has the order the combo shows.
    const int pos = PosicionDiploma(nombres, nombre);
    ComboBox4->insertItem(pos, nombre);
    nombres.insert(pos, nombre);

    QString error;
    if (!GuardarDiplomas(nombres, &error)) {
        TrazaError(QStringLiteral("Editor: no se puede escribir diplomas.orv: ") + error);
        orv::ShowWarning(
            QStringLiteral("No se pudo guardar el fichero de diplomas (diplomas.orv):\r\n") + error, this);
        return;
    }
    // Reached only once the file is written. The message carries the whole list, not just the new
    // name, and nothing is queued while a peer's message is being applied.
    TAnfitrionEditor *host = AnfitrionEditor();
    if (host && host->SincronizarMarcado() && !host->ProcesandoRemoto())
        host->SincroEncolar(MensajeDiploma(nombres));
}

void TForm5::EditarEntrada1Click()
{
    // A list can have a current item that is not selected, so both are checked.
    QListWidgetItem *item = ListBox1->currentItem();
    if (!item || !item->isSelected())
        return;
    QString referencia, diploma;
    PartirReferencia(item->text(), &referencia, &diploma);
    // Cancel returns the text passed in, so either half can be changed while the other is kept.
    referencia = orv::MayusculasCp1252(
        Pregunta(QStringLiteral("Editar Entrada"), QStringLiteral("Teclea la referencia"), referencia));
    diploma = orv::MayusculasCp1252(
        Pregunta(QStringLiteral("Editar Entrada"), QStringLiteral("Teclea el Diploma"), diploma));
    item->setText(ReferenciaDiploma(referencia, diploma));
}

void TForm5::EliminarEntrada1Click()
{
    QListWidgetItem *item = ListBox1->currentItem();
    if (!item || !item->isSelected())
        return;
    if (!orv::AskYesNo(QStringLiteral("¿De verdad quieres borrar esta referencia?"), this))
        return;
    // `takeItem` removes the item from the list and hands over its ownership, so it has to be
    // deleted here.
    delete ListBox1->takeItem(ListBox1->row(item));
}
