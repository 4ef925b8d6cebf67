/*
 * Builds the export dialog in code and runs its two stages, generating text and saving it. A
 * generate button takes a fresh snapshot of the log through Prepare, hands it with the parsed
 * range to the matching generator and passes the lines to ShowLines, which fills Memo2, records
 * the format in TipoExportacion and enables the save button. Saving works from the memo's current
 * text and not from the snapshot, so the operator's edits reach the file. TipoExportacion links
 * the two stages: it picks the title, filter and suffix of the save dialog.
 */
#include "importexport/export_window.h"

#include "importexport/adif_writer.h"
#include "importexport/cabrillo_writer.h"
#include "importexport/csv_writer.h"
#include "importexport/import_export_host.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/modal.h"
#include "platform/text_codec.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>

TForm9 *Form9 = nullptr;

using namespace orv::ie;

namespace
{

QLabel *MakeLabel(QWidget *parent, const QString &text, int left, int top)
{
    auto *l = new QLabel(text, parent);
    l->move(left, top);
    // Sized at once, because the constructor later reads label widths and edges to place Label4.
    l->adjustSize();
    return l;
}

QComboBox *MakeCombo(QWidget *parent, const QStringList &items, int left, int top)
{
    auto *c = new QComboBox(parent);
    // Editable, so the text may be one that is not among the items; code that reads these boxes
    // has to allow for it.
    c->setEditable(true);
    c->addItems(items);
    c->setCurrentIndex(0);
    c->setGeometry(left, top, 134, 21);
    return c;
}

QPushButton *MakeButton(QWidget *parent, const QString &text, int left, int top, int width)
{
    auto *b = new QPushButton(text, parent);
    b->setGeometry(left, top, width, 25);
    return b;
}

// Local date and time of the export as the operator reads them.
QString ExportedAt()
{
    // One clock reading serves both parts, so date and time cannot fall on different sides of
    // midnight.
    const QDateTime now = orv::NowLocal();
    return QLocale::system().toString(now.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           now.time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

TForm9::TForm9(QWidget *parent) : QDialog(parent)
{
    Form9 = this;
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Exportar Log"));
    setFixedSize(738, 519);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPointSize(8);
    // Set before any child exists, so that the labels measure themselves in this font.
    setFont(tahoma);
    QFont courier = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    courier.setFamily(QStringLiteral("Courier"));

    Label1 = MakeLabel(this, QStringLiteral("Comentarios (Soap Box)"), 8, 8);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setGeometry(8, 21, 281, 98);
    Memo1->setFont(courier);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    Label8 = MakeLabel(this, QStringLiteral("POWER:"), 309, 8);
    ComboBox2 =
        MakeCombo(this, {QStringLiteral("HIGH"), QStringLiteral("LOW"), QStringLiteral("QRP")}, 309, 21);
    Label9 = MakeLabel(this, QStringLiteral("ESTACION:"), 309, 47);
    ComboBox3 = MakeCombo(this,
                          {QStringLiteral("No utilizar"), QStringLiteral("FIXED"), QStringLiteral("MOBILE"),
                           QStringLiteral("PORTABLE"), QStringLiteral("ROVER"),
                           QStringLiteral("ROVER-LIMITED"), QStringLiteral("ROVER-UNLIMITED"),
                           QStringLiteral("EXPEDITION"), QStringLiteral("HQ"), QStringLiteral("SCHOOL")},
                          309, 60);
    Label10 = MakeLabel(this, QStringLiteral("TRANSMISOR:"), 309, 86);
    ComboBox4 = MakeCombo(this,
                          {QStringLiteral("No utilizar"), QStringLiteral("ONE"), QStringLiteral("TWO"),
                           QStringLiteral("LIMITED"), QStringLiteral("UNLIMITED"), QStringLiteral("SWL")},
                          309, 98);
    Label5 = MakeLabel(this, QStringLiteral("CLUB:"), 461, 8);
    Edit2 = new QLineEdit(this);
    Edit2->setGeometry(461, 21, 134, 21);
    Label6 = MakeLabel(this, QStringLiteral("CONCURSO:"), 461, 47);
    Edit3 = new QLineEdit(this);
    Edit3->setGeometry(461, 60, 134, 21);
    Label7 = MakeLabel(this, QStringLiteral("MODO:"), 461, 85);
    ComboBox1 = MakeCombo(this, CabrilloModeItems(), 461, 98);
    // The header's fields start where the developer command takes them.
    const TCabrilloWindowFields inicio = CabrilloWindowDefaults(QString());
    // The mode is set by item index, the other three by text, which an editable box shows even
    // when it is not among its items.
    ComboBox1->setCurrentIndex(inicio.modeItem);
    ComboBox2->setCurrentText(inicio.power);
    ComboBox3->setCurrentText(inicio.station);
    ComboBox4->setCurrentText(inicio.transmitter);

    SpeedButton3 = MakeButton(this, QStringLiteral("Generar ADIF"), 617, 21, 113);
    SpeedButton1 = MakeButton(this, QStringLiteral("Generar Cabrillo"), 617, 47, 113);
    SpeedButton5 = MakeButton(this, QStringLiteral("Generar CSV"), 617, 73, 113);
    CheckBox1 = new QCheckBox(QStringLiteral("Todo en CSV"), this);
    CheckBox1->setGeometry(633, 104, 97, 17);

    Label2 = MakeLabel(this, QStringLiteral("Fichero Resultante"), 8, 141);
    Label3 =
        MakeLabel(this, QStringLiteral("Puedes editar el contenido del fichero antes de guardar"), 152, 141);
    QFont italic = Label3->font();
    italic.setItalic(true);
    Label3->setFont(italic);
    // The italic face changes the text's width, and Label4's left limit below is taken from this
    // label's right edge.
    Label3->adjustSize();
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(617, 133, 113, 21);
    // The caption of the range field ends just before it and, where this
    // system's fonts make it wider than the room left by the italic line,
    // breaks onto a second line above the result instead of running under
    // the field.
    Label4 = MakeLabel(this, QStringLiteral("Rango de entradas a exportar:"), 461, 141);
    {
        // The field starts at 617, so the caption ends at 611. A caption 140 wide would start at
        // 471; if the italic line ends at 480, it starts at 488 instead and has 123 left to wrap
        // in.
        const int derecha = Edit1->x() - 6;
        const int izquierda = std::max(Label3->geometry().right() + 8, derecha - Label4->width());
        Label4->setWordWrap(true);
        Label4->setAlignment(Qt::AlignRight | Qt::AlignBottom);
        // Label4 still has the height of its single line here, which serves as the lower limit.
        const int alto = std::max(Label4->heightForWidth(derecha - izquierda), Label4->height());
        const int abajo = 158; // the result's text starts at 160
        // The bottom stays at 158 and a second line grows upward: a height of 26 puts the top at
        // 132.
        Label4->setGeometry(izquierda, abajo - alto, derecha - izquierda, alto);
    }
    Edit1->setToolTip(
        QStringLiteral("Introduce el rango entre los Numerales de los QSO's separados por un guión..."));
    Edit1->setPlaceholderText(QStringLiteral("Ejemplo: 1-10"));

    Memo2 = new QPlainTextEdit(this);
    Memo2->setGeometry(8, 160, 721, 321);
    Memo2->setFont(courier);
    Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    SpeedButton4 = MakeButton(this, QStringLiteral("&Cerrar"), 8, 488, 105);
    SpeedButton2 = MakeButton(this, QStringLiteral("&Guardar Fichero"), 560, 488, 169);
    // There is no text and no format to save until ShowLines has run.
    SpeedButton2->setEnabled(false);

    connect(SpeedButton1, &QPushButton::clicked, this, &TForm9::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &TForm9::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TForm9::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TForm9::SpeedButton4Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TForm9::SpeedButton5Click);
}

TForm9::~TForm9()
{
    // A window built later may have taken Form9 over, and its pointer must outlive this one.
    if (Form9 == this)
        Form9 = nullptr;
}

void TForm9::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    FormShow();
}

// Puts the log's own name over whatever the contest field held and drops the previous result;
// without a host the contest field keeps its text. The comments, the range and the header choices
// are not touched.
void TForm9::FormShow()
{
    if (const TImportExportHost *host = ImportExportHost())
        Edit3->setText(host->ExportLogName());
    Memo2->clear();
}

void TForm9::ShowLines(const QStringList &lines, const QString &kind)
{
    // Stored together with the text it belongs to. Editing the memo does not change it, so the
    // last generator used decides the file type.
    TipoExportacion = kind;
    SpeedButton2->setEnabled(true);
    // Painting is held back while the whole text is replaced, then requested once.
    Memo2->setUpdatesEnabled(false);
    Memo2->setPlainText(lines.join(QLatin1Char('\n')));
    Memo2->setUpdatesEnabled(true);
    Memo2->update();
}

// The snapshot comes first because its number of contacts limits the range. Without a host `s`
// stays as the caller made it, with no contacts, and the range has count 0. Use the returned range
// only with this same snapshot: its indexes are clipped to that contact list.
TExportRange TForm9::Prepare(TExportSnapshot *s)
{
    if (const TImportExportHost *host = ImportExportHost())
        *s = host->ExportSnapshot();
    QString range = Edit1->text();
    const TExportRange r = ParseExportRange(&range, int(s->contacts.size()));
    Edit1->setText(range);
    return r;
}

void TForm9::SpeedButton3Click()
{
    TExportSnapshot s;
    const TExportRange r = Prepare(&s);
    // The info is filled by position, the log's callsign before the station's; both are passed as
    // plain values, so keep the order when adding one.
    ShowLines(GenerateAdifLines(s.contacts, r,
                                TAdifExportInfo{s.logCallsign, s.stationCallsign, ExportedAt(),
                                                ProgramVersionText(), AdifBannerLine()}),
              QStringLiteral("ADI"));
}

void TForm9::SpeedButton1Click()
{
    TExportSnapshot s;
    const TExportRange r = Prepare(&s);
    TCabrilloWindowFields w;
    w.club = Edit2->text();
    w.contestName = Edit3->text();
    // A typed text that is not one of the items counts as no selection.
    w.modeItem = ComboBox1->findText(ComboBox1->currentText(), Qt::MatchExactly);
    // These three pass on the text in the box, typed or chosen, whereas the mode goes out as an
    // item index, -1 when the text matches none.
    w.power = ComboBox2->currentText();
    w.station = ComboBox3->currentText();
    w.transmitter = ComboBox4->currentText();
    w.soapbox = Memo1->toPlainText();
    ShowLines(GenerateCabrilloLines(s.contacts, r, CabrilloExportInfoOf(s, w)), QStringLiteral("LOG"));
}

void TForm9::SpeedButton5Click()
{
    TExportSnapshot s;
    const TExportRange r = Prepare(&s);
    // Titles, contacts and widths come from one snapshot, so the columns agree with each other
    // even if the grid changes later.
    ShowLines(GenerateCsvLines(s.titles, s.contacts, r, s.widths, CheckBox1->isChecked()),
              QStringLiteral("CSV"));
}

void TForm9::SpeedButton2Click()
{
    // These stay empty while no generator has run; the disabled save button keeps a click from
    // getting here in that state.
    QString title, filter, suffix;
    if (TipoExportacion == QLatin1String("LOG")) {
        title = QStringLiteral("Guardar fichero Cabrillo");
        filter = QStringLiteral("Fichero Cabrillo (*.log)");
        suffix = QStringLiteral("log");
    } else if (TipoExportacion == QLatin1String("ADI")) {
        title = QStringLiteral("Guardar fichero ADIF");
        filter = QStringLiteral("Fichero ADIF (*.adi)");
        suffix = QStringLiteral("adi");
    } else if (TipoExportacion == QLatin1String("CSV")) {
        title = QStringLiteral("Guardar fichero CSV");
        filter = QStringLiteral("Fichero CSV (*.csv)");
        suffix = QStringLiteral("csv");
    }
    // The window asks its own question before replacing a file.
    const QString path = ElegirArchivoGuardar(this, title, filter, suffix, false);
    // No path means no file was chosen; the window and its text stay.
    if (path.isEmpty())
        return;
    // Asked once the path is known, so a new file name is saved without a question.
    if (QFileInfo::exists(path)) {
        orv::DialogRequest ask;
        ask.kind = orv::DialogKind::Warning;
        ask.title = title;
        ask.text = QStringLiteral("¿Sobreinscribir archivo?...");
        ask.buttons = orv::BtnYes | orv::BtnCancel;
        // Cancel is the default, so that replacing an existing file takes a deliberate Yes.
        ask.defaultButton = orv::BtnCancel;
        // Cancel keeps the window, and the text the operator may have
        // edited, open.
        if (orv::AskDialog(ask, this) != orv::BtnYes)
            return;
    }
    QString error;
    // The memo's text is split into lines again and encoded here, which gives CR LF line ends
    // whatever the memo uses inside. On failure the window stays open with the text, so the
    // operator can try another path.
    if (!orv::WriteFileAtomic(path, ExportFileBytes(orv::SplitLines(Memo2->toPlainText())), &error)) {
        orv::ShowWarning(QStringLiteral("No se pudo guardar el fichero: ") + error, this);
        return;
    }
    close();
}

void TForm9::SpeedButton4Click()
{
    close();
}
