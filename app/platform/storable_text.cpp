/*
 * Refuses field text that Windows-1252 cannot hold before a window writes it.
 * CamposGuardablesEnConfig supplies the wording for config.ini and hands over to CamposGuardables,
 * which takes the fields in order, asks CaracteresNoGuardables for a message about each, and stops
 * at the first that gets one.
 */
#include "platform/storable_text.h"

#include "platform/dialogs.h"
#include "platform/text_codec.h"

#include <QLineEdit>

namespace orv
{

QString CaracteresNoGuardables(const QString &campo, const QString &texto, const QString &destino)
{
    const QStringList perdidos = Cp1252Unencodable(texto);
    if (perdidos.isEmpty())
        return {};
    return QStringLiteral("El campo %1 tiene caracteres que %2 no puede guardar: %3")
        .arg(campo, destino, CharacterNames(perdidos));
}

bool CamposGuardablesEnConfig(const QList<CampoConfig> &campos, QWidget *ventana)
{
    return CamposGuardables(campos, QStringLiteral("la configuración"),
                            QStringLiteral(". Cámbialos y vuelve a guardar; no se ha guardado."), ventana);
}

bool CamposGuardables(const QList<CampoConfig> &campos, const QString &destino, const QString &despues,
                      QWidget *ventana)
{
    for (const CampoConfig &c : campos) {
        const QString m = CaracteresNoGuardables(c.nombre, c.texto, destino);
        if (m.isEmpty())
            continue;
        if (auto *caja = qobject_cast<QLineEdit *>(c.caja)) {
            caja->setStyleSheet(QStringLiteral("background-color: red;"));
            // Single shot, so the first edit clears the red and later edits leave the style sheet
            // alone; with the box as context, the connection ends if the box is destroyed first.
            QObject::connect(
                caja, &QLineEdit::textChanged, caja, [caja] { caja->setStyleSheet(QString()); },
                Qt::SingleShotConnection);
            caja->setFocus();
        }
        ShowWarning(m + despues, ventana);
        return false;
    }
    return true;
}

} // namespace orv
