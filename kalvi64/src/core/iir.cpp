// CIIR: cascade of second-order IIR sections (Hz, dB).
#include "core/iir.h"

#include <cmath>

#include "core/dsp_types.h"
#include "core/filter_design.h"

// Passes each sample through a chain of sections, the output of one feeding the next, with the
// first-order section last. Create replaces the coefficients but leaves m_Z alone, so a new signal
// needs Clear first.
CIIR::CIIR()
{
    for (double &v : m_A)
        v = 0.0;
    for (double &v : m_B)
        v = 0.0;
    Clear();
}

void CIIR::Create(int kind, double fc, double fs, int order, int bc, double rp)
{
    if (order < 0)
        order = 0;
    if (order > kMaxOrder)
        order = kMaxOrder;
    m_order = order;
    m_bc = bc;
    m_rp = rp;
    m_sections = order / 2;
    MakeIIR(kind, m_A, m_B, fc, fs, order, bc, rp);
}

void CIIR::Clear()
{
    for (double &v : m_Z)
        v = 0.0;
}

double CIIR::Do(double d)
{
    const double *a = m_A;
    const double *b = m_B;
    double *z = m_Z;
    for (int i = 0; i < m_sections; i++, a += 2, b += 3, z += 2) {
        // z holds this section's last two w values; feedback is added, so m_A carries its signs
        // for addition.
        double w = d + a[0] * z[0] + a[1] * z[1];
        if (std::fabs(w) < kDenormalLimit)
            w = 0.0;
        d = b[0] * w + b[1] * z[0] + b[2] * z[1];
        z[1] = z[0];
        z[0] = w;
    }
    // The pointers have moved past the pairs and now stand at the odd section.
    if (m_order & 1) {
        double w = d + a[0] * z[0];
        if (std::fabs(w) < kDenormalLimit)
            w = 0.0;
        d = b[0] * w + b[1] * z[0];
        z[0] = w;
    }
    return d;
}
