// What the digital modes window reaches of the main window: the entry
// panel's fields it feeds (callsign, reports, band, mode, frequency,
// exchange), the add button's caption, the hand-over flag `esmgm`, whether
// a log book is open, the macro setup window with its <AUTO> time, and the
// log book's and station's values the macros insert. The main
// window installs the program's own; tests install theirs. With none
// installed the window feeds nothing.
#pragma once

#include "digimodes/macro_control.h"
#include "platform/host_slot.h"

#include <QString>

class TForm14;

class TAnfitrionModosDigitales
{
  public:
    virtual ~TAnfitrionModosDigitales() = default;

    // Entry panel: callsign (Edit1; its change handler runs at once),
    // both reports (Edit2 and Edit3), band (ComboBox1), mode (ComboBox2),
    // frequency (Edit4, MHz text).
    virtual void PonerIndicativo(const QString &) {}
    virtual void PonerReportes(const QString &) {}
    virtual void PonerBanda(const QString &) {}
    virtual void PonerModo(const QString &) {}
    virtual void PonerFrecuencia(const QString &) {}
    // The exchange field (Edit5): enabled only while the open log book asks
    // for one.
    virtual bool IntercambioHabilitado() const { return false; }
    virtual void PonerIntercambio(const QString &) {}
    // The add button's caption ("DUPE!" for a worked station).
    virtual QString TextoBotonAnadir() const { return {}; }
    // The main window's `esmgm`.
    virtual void PonerEsmgm(int) {}
    // A log book is open.
    virtual bool LogAbierto() const { return false; }
    // The visual style in force: "Windows" or "Carbon".
    virtual QString Estilo() const { return QStringLiteral("Windows"); }
    // The <AUTO> time of the macro setup window's field, as typed.
    virtual QString TextoTiempoAuto() const { return {}; }
    // The program's macro setup window (it outlives the digital modes
    // window), or null.
    virtual TForm14 *VentanaMacros() const { return nullptr; }
    // The values of the macro tags kept outside the digital modes window:
    // own callsign, log book name, locator and name of the station,
    // frequency, selected band text, version and next contact number.
    virtual orv::TMacroCampos CamposMacro() const { return {}; }
};

orv::THostSlot<TAnfitrionModosDigitales> &AnfitrionModosDigitalesSlot();
// The installed host, else one that feeds nothing.
TAnfitrionModosDigitales &AnfitrionModosDigitales();
inline void SetAnfitrionModosDigitalesPrograma(TAnfitrionModosDigitales *a)
{
    AnfitrionModosDigitalesSlot().SetPrograma(a);
}
