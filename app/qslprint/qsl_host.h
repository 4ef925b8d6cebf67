// What the QSL windows take of the main window: the log grid with its
// current row, the own callsign typed in the entry panel, the log book's
// background save and the contact editor's "QSL Enviada" box. The main
// window installs its own host at start-up; tests and the developer tool
// install one over a grid of their own. Every call runs on the UI thread.
#pragma once

#include <QString>

class TStringGrid;

class TQslHost
{
  public:
    virtual ~TQslHost() = default;
    // The log grid (null while there is none); its Row() is the contact the
    // card windows show.
    virtual TStringGrid *RejillaLog() = 0;
    // The own callsign as the entry panel holds it (may be empty).
    virtual QString IndicativoPropio() const = 0;
    // The open log book's callsign as the main window shows it ("--"
    // before one opens).
    virtual QString IndicativoLibro() const { return QString(); }
    // Starts the log book's ordinary background save of the grid.
    virtual void GuardarLog() = 0;
    // Ticks "QSL Enviada" in the contact editor.
    virtual void MarcarQslEnviadaEnEditor() = 0;
};

// The host in force: one a test or tool installed, else the program's, or
// null.
TQslHost *QslHost();
// Installs a host over the program's (nullptr removes it); the caller keeps
// ownership.
void SetQslHost(TQslHost *host);
// The main window's own host, installed by the main window itself.
void SetQslHostPrograma(TQslHost *host);

// A host over a grid of its own, for the developer tool and tests: the own
// callsign is a plain text, the save is a function the owner gives.
class TQslHostRejilla : public TQslHost
{
  public:
    explicit TQslHostRejilla(TStringGrid *rejilla) : rejilla_(rejilla) {}
    TStringGrid *RejillaLog() override { return rejilla_; }
    QString IndicativoPropio() const override { return indicativo; }
    QString IndicativoLibro() const override { return libro; }
    void GuardarLog() override { ++guardados; }
    void MarcarQslEnviadaEnEditor() override { ++marcasEditor; }

    QString indicativo;
    QString libro;
    int guardados = 0;
    int marcasEditor = 0;

  private:
    TStringGrid *rejilla_;
};
