// Gives the digital modes window its lookups, its "Añadir QSO", its report
// box's part in the add and its "ABRIR": one object, a child of the window,
// holds them and answers the buttons and the lookup requests of the
// contact fields.
#pragma once

class TEntregaModosDigitales;
class TBusquedasModosDigitales;
class TForm11_64;

// Called once the window's controls exist.
void ConectarEntregaModosDigitales(TForm11_64 &ventana);

// The window's hand-over and lookups (null before they are connected).
TEntregaModosDigitales *EntregaDeVentana(const TForm11_64 *ventana);
TBusquedasModosDigitales *BusquedasDeVentana(const TForm11_64 *ventana);
