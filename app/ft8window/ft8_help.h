// The help of the FT8/FT4 window: its text and the window that shows it.
#pragma once

#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// The section headings, in the order the help tells them.
const QStringList &SeccionesAyudaFT8();
// The whole help text: plain text, CR LF line ends, each section opened by
// its heading on a line of its own, items indented by two blanks and a
// bullet (the first section numbers its steps), continuation lines by
// five blanks, an empty line between sections, "73 de Orv Desktop" last.
QString TextoAyudaFT8();
// Builds the help window, owned by `duenyo` and centred on `centro`.
QDialog *CrearVentanaAyudaFT8(QWidget *duenyo, QWidget *centro);
