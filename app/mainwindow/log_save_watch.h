// The open book's saves watched for the operator: a save that failed (a
// full disk, a folder taken away) is said in the status line and the error
// log and tried again every few seconds until the book is on disk, and
// what waits for the book to be on disk (a slave's acknowledgement) hears
// of each save that reached it. A book another program took while it was
// open here is not tried again: that is said once.
#pragma once

class TForm1;

// Installs the watch as a child of the window, for the window's lifetime.
void VigilarGuardadosLog(TForm1 &w);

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
