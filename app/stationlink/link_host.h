// What the station link needs of the main window: the open log book, the
// keys of its rows, the "Sincronizar" menu with the roles, the status bar
// and the tray. The main window installs one object of this class when it
// is created; tests and orvtool give their own. Every call runs on the UI
// thread.
#pragma once

#include <QString>

#include <cstdint>

class TAnfitrionEnlace
{
  public:
    virtual ~TAnfitrionEnlace() = default;

    // Full path of the open log book's contact file; empty while none is
    // open.
    virtual QString ArchivoLogActual() const = 0;
    // The QSO key of a contact row of the log grid (empty for a row that is
    // not a contact).
    virtual QString ClaveQSOFila(int fila) const = 0;

    // The "Sincronizar" menu: the menu itself ticked (changes go to the
    // other stations), and its roles "Master" and "Esclavo".
    virtual bool SincronizarMarcado() const = 0;
    virtual bool MasterMarcado() const = 0;
    virtual bool EsclavoMarcado() const = 0;

    // Status bar panel (4: link status and short link messages).
    virtual void SetPanelEstado(int panel, const QString &texto) = 0;
    // A balloon of the link's tray icon for 10 s; tipo 1 information,
    // 2 warning, 3 error.
    virtual void AvisoBandeja(const QString &titulo, const QString &texto, int tipo) = 0;

    // The open book was taken by another program while it was open here:
    // the operator is told (once).
    virtual void AvisarLibroPerdido() {}

    // The open book's saves: the newest asked for and the one on disk, as
    // numbers that grow with each copy. A change is on disk once the second
    // has reached the first. Without a book both stay 0.
    virtual uint64_t GuardadoPedido() const { return 0; }
    virtual uint64_t GuardadoEnDisco() const { return 0; }
    // The copy on disk of the book `archivo`, open or not (the numbers of
    // every book grow together, so only one book's compare with its own).
    virtual uint64_t GuardadoEnDiscoDe(const QString &archivo) const
    {
        return archivo == ArchivoLogActual() ? GuardadoEnDisco() : 0;
    }
};

// A host without a window: no log book open, no role, nothing shown.
class TAnfitrionEnlaceNulo : public TAnfitrionEnlace
{
  public:
    QString archivoLog;
    QString ArchivoLogActual() const override { return archivoLog; }
    QString ClaveQSOFila(int) const override { return {}; }
    bool SincronizarMarcado() const override { return false; }
    bool MasterMarcado() const override { return false; }
    bool EsclavoMarcado() const override { return false; }
    void SetPanelEstado(int, const QString &) override {}
    void AvisoBandeja(const QString &, const QString &, int) override {}
};
