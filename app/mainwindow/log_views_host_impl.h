// The main window's side of the log views: it hands them its log grid and
// the open log book's callsign and name, and runs the printed listing's
// menu command.
#pragma once

class TForm1;

// Installs the host of the log views over this main window (at start-up,
// right after the main window is created).
void InstalarAnfitrionVistasLog(TForm1 *ventana);
