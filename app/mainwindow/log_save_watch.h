// The open book's saves watched for the operator: a save that failed (a
// full disk, a folder taken away) is said in the status line and the error
// log and tried again every few seconds until the book is on disk, and
// what waits for the book to be on disk (a slave's acknowledgement) hears
// of each save that reached it. A book another program took while it was
// open here is not tried again: that is said once.
#pragma once

#include <QString>

class TForm1;

// Installs the watch as a child of the window, for the window's lifetime.
void VigilarGuardadosLog(TForm1 &w);

// The label's text while an added contact is in memory only.
QString TextoAltaSoloEnMemoria();

// The contact just added is in memory only: neither its book nor the
// book's journal could be written. It is noted with the watch, which writes
// the journal again at each try and says so once a write of the book or of
// the journal holds it; meanwhile the entry panel's label and the status
// line say it is not on disk (MostrarAltasSoloEnMemoria).
void AvisarAltaSoloEnMemoria(TForm1 &w, const QString &indicativo, const QString &error);

// While any added contact is in memory only, the label and the status line
// say so in place of the add's "QSO Añadido", and true; false otherwise.
bool MostrarAltasSoloEnMemoria(TForm1 &w, const QString &error = {});

// Tests shorten the pause between tries of a watch installed afterwards
// (0 restores the 2 s).
void SetIntervaloReintentoGuardadoForTests(int ms);

// The open book was lost to another program: the status line and one box
// say so, the first time only.
void AvisarLibroPerdido(TForm1 &w);

// A change the operator asked for (the contact editor, a deletion, a QSL
// mark) on a book another program took: refused with the box of the loss,
// every time. True when refused.
bool RechazarSiLibroPerdido(TForm1 &w);
