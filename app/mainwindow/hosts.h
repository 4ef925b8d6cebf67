// Installs the main window as the host of every lower part, and removes it.
#pragma once

class TForm1;

void InstalarAnfitriones(TForm1 &ventana);
void RetirarAnfitriones();
