// The waterfall of the FT8/FT4 window: the received audio (12000 Hz, 16-bit)
// from 200 to 3000 Hz as a scrolling spectrogram over one to four slots.
// Each row is one FFT (4096, 8192 or 16384 points, Hann window) of the last
// N samples, taken every "hop" samples so that the picture's height spans
// the chosen number of slots. A row is scaled on its own: its noise floor
// (30th percentile of the columns) sits 3 dB above black less the gain, and
// 28 dB above that is full colour. The first row of every slot is a dark
// separator labelled with the slot's start.
//
// The picture is a ring of rows in a QImage; drawing it puts the oldest row
// at the top and the newest at the bottom. No widget here: the window paints
// it and feeds it.
#pragma once

#include <QFont>
#include <QImage>
#include <QRgb>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

class QPainter;

// In-place radix-2 forward FFT of n complex values (n a power of two),
// with the twiddles cos/sin(-2 pi k / n) for k = 0..n/2.
void CalcularFFT(double *re, double *im, int n, const double *twr, const double *twi);

// The 256 colours of a palette: 0 "Clasica", 1 "Gris", 2 "Contraste".
std::array<QRgb, 256> ConstruirPaleta(int indice);

// Samples per row: slots × 12000 × periodo / alto, 80..96000; 0 when the
// picture is lower than 8 pixels.
int SaltoMuro(int ranuras, double periodoS, int alto);

class TMuroAgua
{
  public:
    static constexpr int kMaxN = 16384;
    static constexpr double kMin = 200, kMax = 3000;
    static constexpr QRgb kSeparador = 0xFF383838; // 56,56,56

    TMuroAgua();

    // Slot index of the day now and the slot period in seconds; the window
    // gives its own clock and mode.
    std::function<double()> periodo = [] { return 15.0; };
    std::function<qint64()> ahoraMs; // UTC ms since the epoch

    // Quality item 0, 1, 2 -> N 4096, 8192, 16384; clears.
    void CambiarCalidad(int item);
    int N() const { return n_; }
    void FijarRanuras(int ranuras);
    int Ranuras() const { return ranuras_; }
    void CalcularSalto();
    int Salto() const { return salto_; }
    void FijarGanancia(double db) { ganancia_ = db; }
    double Ganancia() const { return ganancia_; }
    void FijarPaleta(int indice);
    int Paleta() const { return paletaIdx_; }
    void FijarCongelado(bool on) { congelado_ = on; }
    bool Congelado() const { return congelado_; }

    // A new picture of this size (the old one is lost); nothing when the
    // size is below 8 pixels or unchanged. True when it was made.
    bool Redimensionar(int ancho, int alto);
    void Limpiar();
    // Takes captured samples; true when at least one row was made.
    bool Alimentar(const int16_t *muestras, int n);
    // Marks a decoded signal on the newest row.
    void MarcarMuro(int hz, QRgb color);

    int ColumnaDeFrecuencia(double hz) const;
    double FrecuenciaDeColumna(int columna) const;

    // Picture, DX and TX markers and slot labels at (x, y).
    void Dibujar(QPainter &p, int x, int y, int dxHz, int txHz, bool txFuera) const;
    // The scale below the picture, in a strip of the given size.
    void DibujarEscala(QPainter &p, int ancho, int alto, QRgb fondo, QRgb texto) const;
    // The picture's rows in the order the screen shows them.
    QImage ImagenEnOrden() const;

    bool TieneImagen() const { return !imagen_.isNull(); }
    const QImage &Imagen() const { return imagen_; }
    int Ancho() const { return ancho_; }
    int Alto() const { return alto_; }
    int Siguiente() const { return siguiente_; }
    bool EsSeparador(int fila) const
    {
        return fila >= 0 && fila < int(marca_.size()) && marca_[size_t(fila)];
    }
    qint64 RanuraDeFila(int fila) const { return ranuraFila_[size_t(fila)]; }
    // "hh:nn:ss P" (even slot) or "hh:nn:ss I" (odd) of a separator row.
    QString EtiquetaDeFila(int fila) const;
    QFont FuenteEtiquetas() const { return fuente_; }

  private:
    void PrepararVentanaFFT();
    void CalcularBins();
    void CalcularFila();
    qint64 IndiceRanuraActual() const;

    int n_ = 8192;
    int ranuras_ = 1;
    int salto_ = 800;
    double ganancia_ = 0;
    int paletaIdx_ = 0;
    bool congelado_ = false;
    std::array<QRgb, 256> paleta_{};

    QImage imagen_;
    int ancho_ = 0, alto_ = 0;
    int siguiente_ = 0;
    std::vector<int> binIni_, binFin_;
    std::vector<double> nivel_, nivel2_;
    std::vector<qint64> ranuraFila_;
    std::vector<double> periodoFila_;
    std::vector<uint8_t> marca_;
    QFont fuente_;

    std::vector<float> anillo_;
    int posAnillo_ = 0;
    int desdeFila_ = 0;
    qint64 ranuraPrevia_ = -1;
    std::vector<double> re_, im_, ventana_, twr_, twi_;
};
