/*
 * Turns 16-bit samples into the rows of a ring-shaped picture and paints that ring unrolled.
 * Alimentar writes samples into a ring of their own and, each time salto_ of them have passed,
 * calls CalcularFila, which windows and transforms the last n_ samples, folds the bins into
 * columns and writes colours at siguiente_. Redimensionar has to make an image before rows can
 * appear, and the periodo and ahoraMs callbacks decide where slots begin. The window, twiddle and
 * bin tables depend on n_ and ancho_, so the methods that change these rebuild them.
 */
#include "ft8window/ft8_cascada.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace
{

constexpr double kPi = 3.14159265358979323846;

// Nearest integer, halves to the even neighbour.
int Redondear(double v)
{
    return int(std::nearbyint(v));
}

QRgb Color(double r, double g, double b)
{
    return qRgb(Redondear(255 * r), Redondear(255 * g), Redondear(255 * b));
}

} // namespace

void CalcularFFT(double *re, double *im, int n, const double *twr, const double *twi)
{
    // Bit-reversal reordering.
    for (int i = 1, j = 0; i < n; ++i) {
        // Adds one to j with the carry running from the top bit down, so j is i with its bits
        // reversed: for n = 8, i = 1 gives j = 4 and i = 2 gives j = 2.
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        // Swaps each pair once; without the test the second visit would undo the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int h = 1; h < n; h <<= 1) {
        // The table holds the angles for the full n, so a stage strides through it: with n = 8 and
        // h = 2, j = 1 reads entry 2, a quarter turn.
        const int paso = n / (2 * h);
        for (int i = 0; i < n; i += 2 * h)
            for (int j = 0; j < h; ++j) {
                const double wr = twr[j * paso], wi = twi[j * paso];
                const int a = i + j, b = i + j + h;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
    }
}

std::array<QRgb, 256> ConstruirPaleta(int indice)
{
    std::array<QRgb, 256> p{};
    for (int i = 0; i < 256; ++i) {
        const double x = i / 255.0;
        switch (indice) {
        case 1:
            p[size_t(i)] = qRgb(i, i, i);
            break;
        case 2:
            if (x < 0.5)
                p[size_t(i)] = Color(2 * x, 0, 0);
            else if (x < 0.8)
                p[size_t(i)] = Color(1, (x - 0.5) / 0.3, 0);
            else
                p[size_t(i)] = Color(1, 1, (x - 0.8) / 0.2);
            break;
        default:
            // Each segment starts at the colour where the one before ended (0.7 blue at 0.40, cyan
            // at 0.62, yellow at 0.82), so no step shows. Unknown indices land here too.
            if (x < 0.12) {
                p[size_t(i)] = Color(0, 0, 0);
            } else if (x < 0.40) {
                p[size_t(i)] = Color(0, 0, (x - 0.12) / 0.28 * 0.7);
            } else if (x < 0.62) {
                const double g = (x - 0.40) / 0.22;
                p[size_t(i)] = Color(0, g, 0.7 + 0.3 * g);
            } else if (x < 0.82) {
                const double r = (x - 0.62) / 0.2;
                p[size_t(i)] = Color(r, 1, 1 - r);
            } else {
                p[size_t(i)] = Color(1, 1, (x - 0.82) / 0.18);
            }
        }
    }
    return p;
}

int SaltoMuro(int ranuras, double periodoS, int alto)
{
    if (alto < 8)
        return 0;
    ranuras = std::clamp(ranuras, 1, 4);
    // One slot of 15 s on 225 rows gives 180000 / 225 = 800 samples. The upper limit is eight
    // seconds of audio per row.
    return std::clamp(Redondear(ranuras * 12000.0 * periodoS / alto), 80, 96000);
}

TMuroAgua::TMuroAgua()
    : anillo_(kMaxN, 0.0f), re_(kMaxN), im_(kMaxN), ventana_(kMaxN), twr_(kMaxN / 2 + 1), twi_(kMaxN / 2 + 1)
{
    fuente_ = QFont(QStringLiteral("Tahoma"));
    fuente_.setPointSize(7);
    PrepararVentanaFFT();
    paleta_ = ConstruirPaleta(0);
}

void TMuroAgua::PrepararVentanaFFT()
{
    for (int i = 0; i < n_; ++i)
        ventana_[size_t(i)] = 0.5 - 0.5 * std::cos(2 * kPi * i / (n_ - 1));
    for (int k = 0; k <= n_ / 2; ++k) {
        twr_[size_t(k)] = std::cos(-2 * kPi * k / n_);
        twi_[size_t(k)] = std::sin(-2 * kPi * k / n_);
    }
}

void TMuroAgua::CambiarCalidad(int item)
{
    // n_ must change first, since the tables are computed from it. The sample and FFT buffers were
    // sized for kMaxN and fit all three sizes; Limpiar then drops samples placed with the old
    // modulus.
    n_ = item == 0 ? 4096 : item == 1 ? 8192 : 16384;
    PrepararVentanaFFT();
    CalcularBins();
    Limpiar();
}

void TMuroAgua::FijarRanuras(int ranuras)
{
    ranuras_ = std::clamp(ranuras, 1, 4);
    CalcularSalto();
}

void TMuroAgua::CalcularSalto()
{
    const int s = SaltoMuro(ranuras_, periodo(), alto_);
    // A height below 8 gives 0 and the old step stays, which covers calls made before the first
    // Redimensionar.
    if (s > 0)
        salto_ = s;
}

void TMuroAgua::FijarPaleta(int indice)
{
    paletaIdx_ = indice >= 0 && indice <= 2 ? indice : 0;
    paleta_ = ConstruirPaleta(paletaIdx_);
}

void TMuroAgua::CalcularBins()
{
    const int W = ancho_;
    binIni_.assign(size_t(W), 0);
    binFin_.assign(size_t(W), 0);
    for (int c = 0; c < W; ++c) {
        // With n_ = 8192 and 700 columns, column 0 covers 200 to 204 Hz, or 136.5 to 139.3 in
        // bins, giving 137 to 139. Column 1 starts at 139 again, so neighbours share their edge
        // bin.
        int lo = Redondear((kMin + (kMax - kMin) * c / W) * n_ / 12000.0);
        int hi = Redondear((kMin + (kMax - kMin) * (c + 1) / W) * n_ / 12000.0);
        lo = std::max(lo, 1);
        // Keeps at least one bin per column, inside the range that CalcularFila turns into
        // magnitudes.
        hi = std::min(std::max(hi, lo), n_ / 2 - 2);
        binIni_[size_t(c)] = lo;
        binFin_[size_t(c)] = hi;
    }
}

bool TMuroAgua::Redimensionar(int ancho, int alto)
{
    if (ancho < 8 || alto < 8 || (ancho == ancho_ && alto == alto_ && !imagen_.isNull()))
        return false;
    ancho_ = ancho;
    alto_ = alto;
    imagen_ = QImage(ancho, alto, QImage::Format_RGB32);
    imagen_.fill(Qt::black);
    nivel_.assign(size_t(ancho), 0);
    nivel2_.assign(size_t(ancho), 0);
    ranuraFila_.assign(size_t(alto), 0);
    periodoFila_.assign(size_t(alto), 0);
    marca_.assign(size_t(alto), 0);
    CalcularBins();
    siguiente_ = 0;
    // Needs the new alto_. The sample ring is left alone, so the first spectrum after a resize
    // still uses earlier audio.
    CalcularSalto();
    return true;
}

void TMuroAgua::Limpiar()
{
    siguiente_ = 0;
    posAnillo_ = 0;
    desdeFila_ = 0;
    // Slot indices start at 0, so -1 makes the next row count as a new slot and become a
    // separator.
    ranuraPrevia_ = -1;
    std::fill(anillo_.begin(), anillo_.end(), 0.0f);
    std::fill(marca_.begin(), marca_.end(), uint8_t(0));
    if (!imagen_.isNull())
        imagen_.fill(Qt::black);
}

qint64 TMuroAgua::IndiceRanuraActual() const
{
    const qint64 ms = ahoraMs ? ahoraMs() : 0;
    // The second modulo keeps times before the epoch from going negative. Slots count from
    // midnight: 22500 ms with a 7.5 s period is slot 3.
    const qint64 delDia = ((ms % 86400000) + 86400000) % 86400000;
    return qint64(std::floor(delDia / (periodo() * 1000.0)));
}

bool TMuroAgua::Alimentar(const int16_t *muestras, int n)
{
    if (imagen_.isNull() || !muestras || n <= 0)
        return false;
    bool fila = false;
    for (int i = 0; i < n; ++i) {
        anillo_[size_t(posAnillo_)] = float(muestras[i] / 32768.0);
        posAnillo_ = (posAnillo_ + 1) % n_;
        if (++desdeFila_ >= salto_) {
            desdeFila_ = 0;
            // Samples keep entering the ring while frozen, so the first spectrum after unfreezing
            // shows current audio.
            if (!congelado_) {
                CalcularFila();
                fila = true;
            }
        }
    }
    return fila;
}

void TMuroAgua::CalcularFila()
{
    if (imagen_.isNull() || ancho_ <= 7)
        return;
    const int N = n_, W = ancho_;
    const qint64 s = IndiceRanuraActual();
    const bool separador = s != ranuraPrevia_;
    ranuraPrevia_ = s;
    QRgb *px = reinterpret_cast<QRgb *>(imagen_.scanLine(siguiente_));

    if (separador) {
        std::fill(px, px + W, kSeparador);
    } else {
        for (int i = 0; i < N; ++i) {
            // posAnillo_ is the next place to be overwritten and so holds the oldest sample;
            // reading from there puts the block in time order.
            re_[size_t(i)] = anillo_[size_t((posAnillo_ + i) % N)] * ventana_[size_t(i)];
            im_[size_t(i)] = 0;
        }
        CalcularFFT(re_.data(), im_.data(), N, twr_.data(), twi_.data());
        // Magnitudes into re_ (bins 1..N/2-1).
        for (int k = 1; k < N / 2; ++k)
            re_[size_t(k)] = std::sqrt(re_[size_t(k)] * re_[size_t(k)] + im_[size_t(k)] * im_[size_t(k)]);

        for (int c = 0; c < W; ++c) {
            const int lo = binIni_[size_t(c)], hi = binFin_[size_t(c)];
            double pico = 0, suma = 0;
            for (int k = lo; k <= hi; ++k) {
                pico = std::max(pico, re_[size_t(k)]);
                suma += re_[size_t(k)];
            }
            double v = hi > lo ? 0.55 * pico + 0.45 * suma / (hi - lo + 1) : pico;
            // A full-scale sine peaks near N / 4 after the Hann window, so this factor puts it at
            // about 0 dB. The 1e-12 turns silence into -240 dB instead of minus infinity.
            v = v * 4 / N;
            nivel_[size_t(c)] = 20 * std::log10(v + 1e-12);
        }
        if (W > 2) {
            // Smooths with weights 1, 2, 1 into a second buffer, since writing in place would feed
            // smoothed values into the next column.
            nivel2_[0] = nivel_[0];
            nivel2_[size_t(W - 1)] = nivel_[size_t(W - 1)];
            for (int c = 1; c < W - 1; ++c)
                nivel2_[size_t(c)] =
                    (nivel_[size_t(c - 1)] + 2 * nivel_[size_t(c)] + nivel_[size_t(c + 1)]) / 4;
            nivel_.swap(nivel2_);
        }
        int histograma[128] = {};
        // Truncation goes toward zero, so -75.6 dB counts at index 45. Levels off the scale fall
        // into the end bins.
        for (int c = 0; c < W; ++c)
            ++histograma[std::clamp(int(std::trunc(nivel_[size_t(c)])) + 120, 0, 127)];
        double suelo = -120;
        for (int i = 0, total = 0; i < 128; ++i) {
            total += histograma[i];
            if (total >= W * 30 / 100) {
                suelo = i - 120;
                break;
            }
        }
        // With a floor of -90 dB and gain 0, black lies at -87 and full colour at -59; a gain of
        // 10 lowers both by 10, which brightens the row.
        const double negro = suelo + 3 - ganancia_;
        for (int c = 0; c < W; ++c) {
            const double x = std::clamp((nivel_[size_t(c)] - negro) / 28, 0.0, 1.0);
            // An S-shaped curve that darkens weak levels and lifts strong ones: x = 0.25 gives
            // 0.156, palette entry 40.
            const double y = x * x * (3 - 2 * x);
            px[c] = paleta_[size_t(Redondear(255 * y))];
        }
    }
    ranuraFila_[size_t(siguiente_)] = s;
    periodoFila_[size_t(siguiente_)] = periodo();
    marca_[size_t(siguiente_)] = separador ? 1 : 0;
    siguiente_ = (siguiente_ + 1) % alto_;
}

void TMuroAgua::MarcarMuro(int hz, QRgb color)
{
    if (imagen_.isNull() || ancho_ < 8 || congelado_)
        return;
    // siguiente_ is already past the newest row, hence the step back. The mark goes into the
    // picture's own pixels and so also appears in ImagenEnOrden.
    const int fila = siguiente_ == 0 ? alto_ - 1 : siguiente_ - 1;
    QRgb *px = reinterpret_cast<QRgb *>(imagen_.scanLine(fila));
    const int c = ColumnaDeFrecuencia(hz);
    for (int x = c - 2; x <= c + 2; ++x)
        if (x >= 0 && x < ancho_)
            px[x] = 0xFF000000 | color;
}

int TMuroAgua::ColumnaDeFrecuencia(double hz) const
{
    if (ancho_ <= 1)
        return 0;
    // With 701 columns, 1500 Hz falls at 1300 / 2800 * 700 = 325. Frequencies out of range stick
    // to the nearest edge column.
    return std::clamp(Redondear((hz - kMin) / (kMax - kMin) * (ancho_ - 1)), 0, ancho_ - 1);
}

double TMuroAgua::FrecuenciaDeColumna(int columna) const
{
    if (ancho_ <= 1)
        return kMin;
    return kMin + (kMax - kMin) * columna / (ancho_ - 1);
}

QString TMuroAgua::EtiquetaDeFila(int fila) const
{
    // Each row keeps the period it was made with, so rows from before a
    // change of mode keep their own times.
    const double P = periodoFila_[size_t(fila)] > 0 ? periodoFila_[size_t(fila)] : periodo();
    const qint64 s = ranuraFila_[size_t(fila)];
    // Half seconds round to the even second: with 7.5 s slots, slot 1 reads 00:00:08 and slot 3,
    // at 22.5 s, reads 00:00:22.
    const qint64 t = qint64(std::llround(std::nearbyint(s * P)));
    return QString::asprintf("%.2d:%.2d:%.2d %c", int(t / 3600 % 24), int(t / 60 % 60), int(t % 60),
                             s % 2 != 0 ? 'I' : 'P');
}

QImage TMuroAgua::ImagenEnOrden() const
{
    if (imagen_.isNull())
        return {};
    QImage r(ancho_, alto_, QImage::Format_RGB32);
    const qsizetype bytes = qsizetype(ancho_) * 4;
    for (int i = 0; i < alto_; ++i)
        std::copy_n(imagen_.constScanLine((siguiente_ + i) % alto_), bytes, r.scanLine(i));
    return r;
}

void TMuroAgua::Dibujar(QPainter &p, int x, int y, int dxHz, int txHz, bool txFuera) const
{
    if (imagen_.isNull() || ancho_ <= 7)
        return;
    // Oldest rows (from the next to write) on top, the newest at the bottom.
    const int arriba = alto_ - siguiente_;
    p.drawImage(QPoint(x, y), imagen_, QRect(0, siguiente_, ancho_, arriba));
    if (siguiente_ > 0)
        p.drawImage(QPoint(x, y + arriba), imagen_, QRect(0, 0, ancho_, siguiente_));
    // Below 200 Hz no DX line is drawn; clamping would otherwise show it at the left edge.
    if (dxHz >= 200)
        p.fillRect(x + ColumnaDeFrecuencia(dxHz), y, 2, alto_, QColor(255, 0, 0));
    p.fillRect(x + ColumnaDeFrecuencia(txHz), y, 1, alto_, txFuera ? QColor(255, 160, 0) : QColor(0, 255, 0));

    p.save();
    p.setFont(fuente_);
    const int altoFuente = p.fontMetrics().height();
    for (int i = 0; i < alto_; ++i) {
        const int r = (siguiente_ + i) % alto_;
        if (!marca_[size_t(r)])
            continue;
        // The label stands above its separator and is left out when it would cross the top edge.
        const int ty = y + i - altoFuente - 2;
        if (ty < y)
            continue;
        const QString texto = EtiquetaDeFila(r);
        const int base = ty + p.fontMetrics().ascent();
        p.setPen(Qt::black);
        p.drawText(x + 3, base + 1, texto);
        p.setPen(Qt::white);
        p.drawText(x + 2, base, texto);
    }
    p.restore();
}

void TMuroAgua::DibujarEscala(QPainter &p, int ancho, int alto, QRgb fondo, QRgb texto) const
{
    p.fillRect(0, 0, ancho, alto, QColor(fondo));
    if (ancho_ <= 1)
        return;
    p.save();
    QFont f = fuente_;
    p.setFont(f);
    p.setPen(QColor(texto));
    for (int hz : {200, 500, 1000, 1500, 2000, 2500, 3000}) {
        // Ticks follow the picture's width, not the strip's, so both need the same left edge on
        // screen.
        const int x = ColumnaDeFrecuencia(hz);
        p.drawLine(x, 0, x, 3);
        // Centred on its tick; the end numbers stay whole inside the strip.
        const QString n = QString::number(hz);
        const int w = p.fontMetrics().horizontalAdvance(n);
        // The inner max keeps the clamp bounds in order when the strip is narrower than the
        // number.
        p.drawText(std::clamp(x - w / 2, 0, std::max(0, ancho - w)), 4 + p.fontMetrics().ascent(), n);
    }
    p.restore();
}
