// Whether a text can be a callsign at all, asked by every road a contact
// takes into the log (the entry panel, contacts handed over by other
// windows and programs, the ADIF import). "|" separates the parts of a
// contact's key on the station link, "<" and ">" open and close the link's
// and ADIF's fields, and a control character splits or hides a line of the
// contact file: none of them belongs in a callsign. Nor does a text longer
// than the longest callsign with its prefix and suffix ("VP2E/EA4ABC/P").
#pragma once

#include <QString>

// Longest callsign taken, in characters.
constexpr int kMaxLongitudIndicativo = 13;

// Empty when the callsign (blanks around it ignored) may be one; else the
// Spanish reason, as in "el indicativo EA5|PIPE tiene el carácter «|», que
// no puede ir en un indicativo". An empty callsign is the caller's own
// case and gives no reason here. Control characters are shown by their
// code ("U+0001"), never raw.
// A blank inside ("EA5 SPACE") makes two words of one callsign. Beyond
// ASCII only letters and digits are taken ("EA4ÑAB", never "EA4…TST").
QString MotivoIndicativoNoValido(const QString &indicativo);

// The same for a record that brings its own callsign and has no field of
// the operator's to fall back on (the imports): an empty callsign is
// refused too, with the reason "el indicativo está vacío".
QString MotivoIndicativoParaAnotar(const QString &indicativo);

// The station's own callsign as the station information stores it (the
// key "Callsign" of config.ini): control characters dropped, blanks around
// trimmed. Empty when what remains cannot be a callsign, so no
// header, contact or message is ever made with it.
QString IndicativoEstacion();
