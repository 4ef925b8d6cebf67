/*
 * Turns a fixed table of Spanish help sections into plain text and shows it in a modal dialog.
 * Secciones() is the single source: SeccionesAyudaFT8 takes the headings from it, and
 * TextoAyudaFT8 wraps its items into the lines that CrearVentanaAyudaFT8 loads into a read-only
 * editor between two coloured bands. ButtonAyudaClick drives the whole: it builds the dialog,
 * gives it to the test hook or runs it, and then deletes it. The hook is shared state that can be
 * replaced, so a mutex guards it.
 */
#include "ft8window/ft8_help.h"

#include "ft8window/ft8_window.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextDocument>
#include <QVBoxLayout>

#include <mutex>
#include <vector>

namespace
{

const QString kFuente = QStringLiteral("DejaVu Sans");

// The pointers refer to string literals, which live as long as the program, so nothing here owns
// or frees them. The functions below decode the bytes as UTF-8.
struct Seccion {
    const char *titulo;
    // True makes TextoAyudaFT8 number the items from 1; false gives each a bullet.
    bool numerada;
    std::vector<const char *> puntos;
};

// Built on the first call and kept until the program ends, so callers may hold on to the
// reference.
const std::vector<Seccion> &Secciones()
{
    // Neighbouring literals with no comma between them join into one item, so a comma lost between
    // two items would merge them silently. The figures in the sentences are plain prose that no
    // code here ties to the program: the limit of one report every 5 minutes per callsign, for
    // instance, is kRetencionInformesS = 300 in ft8_informes.h, and a change there must be carried
    // over by hand.
    static const std::vector<Seccion> s = {
        {"PUESTA EN MARCHA",
         true,
         {"Elija en los ajustes del CAT cómo se activa la transmisión (PTT). Con VOX o con una línea del "
          "puerto "
          "serie no hace falta CAT.",
          "Si usa CAT, abra la ventana del CAT y conecte con el equipo.",
          "Elija la banda: su frecuencia se envía al equipo, también cada vez que se abre esta ventana.",
          "La recepción empieza sola al abrir la ventana cuando los dispositivos de audio están presentes.",
          "Si falta un dispositivo de audio, la ventana lo avisa y la recepción no empieza: elija otro "
          "dispositivo y pulse \"RX ON\"."}},
        {"RECEPCIÓN",
         false,
         {"La lista muestra de cada mensaje la hora, el SNR, el dt, la frecuencia de audio, el mensaje y el "
          "DXCC, el país y el continente de quien lo envía.",
          "En el grupo \"Ventana RX\" puede ver solo los CQ (estaciones llamando) y elegir el tamaño de "
          "letra de "
          "la lista, de 7 a 11.",
          "El dt es el desfase en segundos entre la señal recibida y el inicio de la ranura; se muestra con "
          "dos "
          "decimales.",
          "El indicativo de quien envía aparece en negrita dentro del mensaje.",
          "Las ranuras se distinguen por el color de fondo; tras la hora de la primera línea de cada ranura "
          "aparece la letra P (ranura par) o I (ranura impar).",
          "Un círculo verde marca un DXCC, un país o un continente todavía no trabajado, solo en los CQ. Con "
          "\"Solo banda\" y \"Solo modo\" se cuenta solo lo trabajado en la banda o en el modo actuales.",
          "Un punto rojo marca un CQ de una estación ya trabajada.",
          "Doble clic en una línea para contestar a esa estación.",
          "Clic derecho en una línea para vigilar o dejar de vigilar a la estación: un punto azul la marca, "
          "y "
          "azul y verde cuando llama CQ.",
          "Solo los mensajes dirigidos a su indicativo hacen avanzar la secuencia.",
          "Los indicativos especiales con varias cifras se envían abreviados (hash) y se muestran entre < >.",
          "\"Limpiar RX\" vacía la lista y \"Guardar QSO\" guarda el QSO en curso; la lista se vacía también "
          "al "
          "cambiar de banda o de frecuencia.",
          "La cancelación de interferencias (SIC) se desactiva sola en equipos lentos.",
          "La decodificación trabaja en un hilo aparte y no detiene la ventana.",
          "El modo profundo hace una segunda pasada más sensible que usa más CPU.",
          "Con \"Miravel\" las estaciones oídas se envían a PSK Reporter, como mucho una vez cada 5 minutos "
          "por "
          "indicativo.",
          "La decodificación empieza un poco antes del final de cada ranura para que la respuesta llegue a "
          "tiempo."}},
        {"TRANSMISIÓN",
         false,
         {"Se transmite en la ranura contraria a la de la otra estación y nunca en dos ranuras seguidas.",
          "El PTT se activa al empezar la ranura y el audio sale 0,2 s después.",
          "\"TX inmediato\" empieza a transmitir en la ranura en curso si aún hay tiempo.",
          "\"Paridad\": Auto elige la ranura contraria a la del corresponsal; Par e Impar la fijan.",
          "Tras 6 intentos sin respuesta la transmisión se detiene; también tras 6 CQ sin respuesta.",
          "\"Secuencia estándar\" envía primero el locator; sin marcar, la secuencia rápida empieza por el "
          "informe.",
          "Al contestar a un CQ, la primera transmisión es su llamada con su locator (o el informe en la "
          "secuencia rápida).",
          "Si la ranura ya ha empezado, solo se transmite con un retraso de hasta 0,5 s (FT8) o 0,3 s (FT4).",
          "Las seis filas de \"Secuencia de TX\" llevan el CQ, la llamada, el informe, R más el informe, "
          "RR73 o "
          "73, y un texto libre.",
          "\"STOP TX\" corta la transmisión y desmarca \"Enable TX\"; \"Enable TX\" permite transmitir "
          "automáticamente.",
          "Con \"Preguntar antes de guardar el QSO\" la ventana pregunta antes de anotar el contacto en el "
          "libro.",
          "Si el DX contesta a otra estación, la transmisión se detiene salvo que esté marcado \"No detener "
          "TX "
          "si el DX contesta a otro\".",
          "Con \"Auto respuesta a CQ\" se contesta al CQ con mejor SNR.",
          "Con \"SNR en comentario\" el comentario del QSO lleva el modo y los informes enviado y "
          "recibido."}},
        {"INDICADORES DE LA SECUENCIA",
         false,
         {"Gris o plata: mensaje pendiente.", "Verde: mensaje actual o el siguiente en salir.",
          "Rojo: transmitiendo.", "Azul marino: ya enviado en este QSO."}},
        {"MI TX Y RESPUESTAS",
         false,
         {"\"RX >\" marca lo recibido y \"TX <\" lo transmitido, con la letra de la ranura par o impar; las "
          "demás "
          "líneas llevan un guion.",
          "Doble clic en una línea para contestar a esa estación.",
          "Puede cambiar de mensaje durante una transmisión: sale en la siguiente.",
          "\"Copiar TX\" copia el texto; el desplegable \"Letra\" cambia su tamaño."}},
        {"LEYENDA DE COLORES",
         false,
         {"Lista RX: verde, DXCC, país o continente nuevo; rojo, CQ de una estación ya trabajada; azul, "
          "estación vigilada.",
          "Mi TX y respuestas: verde, el QSO actual; naranja, otra estación le llama; rojo, el DX llama a "
          "otra "
          "estación; azul, estación vigilada; azul y verde, estación vigilada con un CQ pendiente."}},
        {"MURO DE AGUA",
         false,
         {"Clic izquierdo fija la frecuencia de la otra estación (línea roja); clic derecho mueve la línea "
          "verde de TX cuando la frecuencia de TX está fijada; el cambio se aplica al soltar.",
          "Calidad: \"Rápida\" (4096), \"Normal\" (8192) o \"Alta\" (16384) puntos por FFT.",
          "Ganancia, paleta, número de ranuras a la vista y \"Congelar\" para detener el muro.",
          "Los deslizadores RX y TX ajustan el nivel de recepción y de transmisión.",
          "La barra de nivel cambia de color según el nivel del audio.",
          "\"Captura muro\" guarda el muro como imagen PNG."}},
        {"AJUSTES",
         false,
         {"Las zonas de la ventana se reparten solas al cambiar su tamaño; no hay divisores que arrastrar.",
          "El tamaño y la posición de la ventana se recuerdan.",
          "F5 enciende o apaga la recepción, F6 detiene la transmisión y F7 activa TUNE.",
          "El desfase UTC corrige su reloj en pasos de 0,25 s.",
          "La cabecera muestra el dt medio y la ranura de TX."}},
        {"PC DE DOBLE NÚCLEO O POCA CAPACIDAD",
         false,
         {"Elija la calidad \"Rápida\" del muro.",
          "Apague el modo profundo; con dos núcleos viene apagado y, si lo enciende, trabaja una ranura de "
          "cada "
          "dos.",
          "El aviso \"SIC desactivada\" es normal en estos equipos.", "Cierre otros programas.",
          "El envío de informes apenas gasta recursos."}},
        {"11 METROS (CB)",
         false,
         {"Un indicativo CB tiene de una a tres cifras, una o dos letras y de una a tres cifras.",
          "El país sale de la división; el DXCC es la división con tres cifras.",
          "La secuencia CB es: CQ, saludo, informe, R más el informe, RR73 y 73.",
          "Los informes pueden ser texto libre.",
          "Frecuencias: FT8 en 27,265 y 27,045 MHz; FT4 en 27,045 MHz.",
          "Un indicativo abreviado sin resolver se muestra como <...>; resuelto, entre < >.",
          "El CQ y la primera llamada CB llevan el indicativo de quien llama en claro."}},
        {"SI NO TRANSMITE",
         false,
         {"Mire el cuadro \"Registro\".", "Revise el ajuste del PTT y el dt.",
          "El detalle completo está en el archivo Orv_ft8.log.",
          "Los registros empiezan de nuevo al pasar de 1 a 2 MB y guardan la parte anterior en \".old\"."}},
    };
    return s;
}

// Wraps one item at about 78 characters: the first line after `inicio`,
// the rest indented by five blanks.
QStringList Envolver(const QString &inicio, const QString &texto)
{
    // Counts characters, prefix and blanks included, not pixels. A line of 73 characters still
    // takes a word of 4 (73 + 1 + 4 = 78), while a word of 5 moves to the next line.
    const int ancho = 78;
    QStringList lineas;
    QString linea = inicio;
    bool primera = true;
    // Runs of blanks count as one separator. A text without words returns the bare prefix as its
    // one line.
    for (const QString &palabra : texto.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int base = primera ? int(inicio.size()) : 5;
        // Breaks only when the line already holds a word after its prefix. Without that test a
        // word too long for the width would leave an empty line before it; now it runs past the
        // limit instead.
        if (linea.size() > base && linea.size() + 1 + palabra.size() > ancho) {
            lineas << linea;
            linea = QString(5, QLatin1Char(' '));
            primera = false;
        }
        // The prefix already ends in a blank, so the joining blank goes in only from a line's
        // second word on.
        if (linea.size() > (primera ? int(inicio.size()) : 5))
            linea += QLatin1Char(' ');
        linea += palabra;
    }
    lineas << linea;
    return lineas;
}

// The width is left to the layout. A child widget does not paint its palette background by itself,
// so without setAutoFillBackground the colour would not show.
QWidget *Banda(QWidget *padre, const QColor &fondo, int alto)
{
    auto *w = new QWidget(padre);
    w->setFixedHeight(alto);
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, fondo);
    w->setPalette(p);
    return w;
}

// Places a label at fixed coordinates, outside any layout. The font must be set before adjustSize,
// which measures the text with it; no layout resizes the label later to make up for a wrong size.
QLabel *Texto(QWidget *padre, const QString &texto, int puntos, bool negrita, const QColor &color, QPoint en)
{
    auto *l = new QLabel(texto, padre);
    QFont f(kFuente, puntos);
    f.setBold(negrita);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    l->adjustSize();
    l->move(en);
    return l;
}

// The bottom band keeps its button 14 pixels from the right edge.
class TBandaInferior : public QWidget
{
  public:
    using QWidget::QWidget;
    // Stays null until CrearVentanaAyudaFT8 has made the button, so a size event that comes
    // earlier has nothing to move.
    QPushButton *Cerrar = nullptr;

  protected:
    // The button is in no layout and is placed again at each size change. In a band 720 wide, a
    // button of 100 lands at x = 606; being 30 high in a band of 44, it keeps 7 above and below.
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        if (Cerrar)
            Cerrar->move(width() - 14 - Cerrar->width(), 7);
    }
};

std::mutex g_hookMutex;
TForm59::THookAyuda g_hook;

} // namespace

const QStringList &SeccionesAyudaFT8()
{
    static const QStringList l = [] {
        QStringList r;
        for (const Seccion &s : Secciones())
            r << QString::fromUtf8(s.titulo);
        return r;
    }();
    return l;
}

QString TextoAyudaFT8()
{
    QStringList lineas;
    for (const Seccion &s : Secciones()) {
        if (!lineas.isEmpty())
            lineas << QString();
        lineas << QString::fromUtf8(s.titulo);
        int n = 0;
        for (const char *punto : s.puntos) {
            // The numbered prefix is five characters for steps 1 to 9, which lines its text up
            // with the continuation indent; a tenth step would make it six. The bullet prefix is
            // four, so continuation lines there sit one column further in.
            const QString inicio = s.numerada ? QStringLiteral("  %1. ").arg(++n) : QStringLiteral("  • ");
            // Decoded before wrapping, so that an accented letter counts as one character and not
            // as two bytes.
            lineas << Envolver(inicio, QString::fromUtf8(punto));
        }
    }
    lineas << QString() << QStringLiteral("73 de Orv Desktop");
    // join puts line ends only between lines, so the last line needs its own.
    return lineas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

// Only builds and places the dialog; the caller shows it and may delete it. With a null `duenyo`
// no parent will, so the caller must.
QDialog *CrearVentanaAyudaFT8(QWidget *duenyo, QWidget *centro)
{
    auto *d = new QDialog(duenyo);
    d->setObjectName(QStringLiteral("FormAyudaFT8"));
    d->setWindowTitle(QStringLiteral("Ayuda - Orv Desktop FT8 / FT4"));
    d->setSizeGripEnabled(true);
    d->setMinimumSize(540, 380);
    // Set before the centring at the end, which reads this width and height.
    d->resize(720, 580);

    QWidget *arriba = Banda(d, QColor(48, 48, 48), 58);
    Texto(arriba, QStringLiteral("Orv Desktop  -  Ayuda FT8 / FT4"), 14, true, Qt::white, QPoint(14, 8));
    Texto(arriba, QStringLiteral("Recepción, transmisión, muro de agua y registro"), 9, false,
          QColor(208, 208, 208), QPoint(16, 34));

    auto *memo = new QPlainTextEdit(d);
    memo->setObjectName(QStringLiteral("MemoAyuda"));
    memo->setReadOnly(true);
    memo->setFrameShape(QFrame::NoFrame);
    // The text brings its own line ends at about 78 characters; this folds again what a narrower
    // window cannot hold, so no sideways scrolling is needed.
    memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setFont(QFont(kFuente, 10));
    memo->document()->setDocumentMargin(8);
    QPalette p = memo->palette();
    // Paper and ink are set as a pair, so a dark desktop theme cannot leave light text on white.
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    memo->setPalette(p);
    // The editor is given bare LF ends; the replacement works on the returned copy.
    memo->setPlainText(TextoAyudaFT8().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    memo->moveCursor(QTextCursor::Start);

    auto *abajo = new TBandaInferior(d);
    abajo->setFixedHeight(44);
    abajo->setAutoFillBackground(true);
    QPalette pa = abajo->palette();
    pa.setColor(QPalette::Window, QColor(242, 242, 242));
    abajo->setPalette(pa);
    Texto(abajo, QStringLiteral("Consejo: doble clic en una linea RX para contestar."), 9, false,
          QColor(128, 128, 128), QPoint(14, 15));
    abajo->Cerrar = new QPushButton(QStringLiteral("Cerrar"), abajo);
    abajo->Cerrar->setObjectName(QStringLiteral("ButtonCerrar"));
    abajo->Cerrar->resize(100, 30);
    abajo->Cerrar->setDefault(true);
    abajo->Cerrar->setAutoDefault(true);
    // reject hides the dialog and ends exec(), just as Escape does. It does not delete the object,
    // which ButtonAyudaClick does afterwards.
    QObject::connect(abajo->Cerrar, &QPushButton::clicked, d, &QDialog::reject);

    auto *v = new QVBoxLayout(d);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(arriba);
    // The stretch gives the editor all the height the fixed bands leave: 580 - 58 - 44 = 478 at
    // the opening size.
    v->addWidget(memo, 1);
    v->addWidget(abajo);

    // `centro` wins over `duenyo`; with both null the window system chooses the position. At the
    // opening size, a reference centred on (960, 540) puts the corner at (960 - 360, 540 - 290) =
    // (600, 250).
    const QWidget *ref = centro ? centro : duenyo;
    if (ref)
        d->move(ref->frameGeometry().center() - QPoint(d->width() / 2, d->height() / 2));
    return d;
}

// Replaces the hook for the whole process. One that tests false brings the normal modal window
// back.
void TForm59::SetAyudaHookForTests(THookAyuda hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

void TForm59::ButtonAyudaClick()
{
    // Centred on the program's main window when there is one.
    QWidget *principal = nullptr;
    // Goes through the whole list, so with several widgets of that name the last one counts.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Form1"))
            principal = w;
    QDialog *d = CrearVentanaAyudaFT8(this, principal ? principal : this);
    // Works on a copy taken under the lock. The hook or the modal window then runs with the mutex
    // free, and a hook that calls SetAyudaHookForTests does not block itself.
    TForm59::THookAyuda hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_hook;
    }
    if (hook)
        hook(*d);
    else
        d->exec();
    // Applies to both paths, so a hook must not keep the reference it was given.
    delete d;
}
