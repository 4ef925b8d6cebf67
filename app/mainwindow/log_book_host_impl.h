// The program's LogBookHost: the log-book windows and AbreLog reach the main
// window (Form1) through it. Anfitrion() hands it out whenever the main
// window exists and no other host was installed. It keeps nothing of its
// own but the contacts read ahead of an open: the contest fields, labels,
// panels and selectors it reads and sets are the main window's.
//
// The contest recount is in contest_host_impl.cpp. The station link and the
// external-program interface belong to subsystems still being written:
// their calls here do nothing, and the interface's start reports that it
// is not available. "Importa Nube" logs in to the club service and opens
// its backups window.
#pragma once

#include "logbooks/log_book_contacts.h"
#include "logbooks/log_book_host.h"

class MainWindowHost : public LogBookHost
{
  public:
    CamposLibro Campos() const override;
    void SetCampos(const CamposLibro &campos) override;
    void SetPanelConcurso(bool visible) override;
    void SetTextoPuntos(const QString &texto) override;
    TablaPuntos TablaConcurso() const override;
    void SetTablaConcurso(const TablaPuntos &tabla) override;
    void RecalcularConcursoDesdeLog() override;

    QStringList ListaBandas() const override;
    void SetListaBandas(const QStringList &items, int seleccion) override;
    QString BandaActual() const override;
    void SetBandaActual(const QString &banda) override;
    QStringList ListaModos() const override;
    void SetListaModos(const QStringList &items, int seleccion) override;
    void SetModoActual(const QString &modo) override;
    void PonerInformesDeModo() override;
    void SetOperadores(const QStringList &operadores) override;
    QString OperadorActual() const override;
    void SetOperadorActual(const QString &operador) override;
    void SetFrecuencia(const QString &mhz) override;
    void SetIntercambioActivo(bool activo) override;
    void SetPanelEntradaActivo(bool activo) override;
    void SetOrdenActivo(bool activo) override;
    void EnfocarIndicativo() override;
    void ContactoActualDelIndicativo() override;
    void SetEtiquetasLibro(const QString &nombre, const QString &indicativo, const QString &dme) override;
    void SetTitulo(const QString &titulo) override;

    bool LeerContactos(const QString &ruta, QString *error) override;
    void InstalarContactos() override;
    QStringList CambiosSinFichero() const override;
    void BorraLog() override;
    bool GuardarLogVacio(const QString &ruta, QString *error) override;
    int FilasLog() const override;
    QString CeldaLog(int col, int row) const override;
    void SetCeldaLog(int col, int row, const QString &texto) override;
    void SeleccionarFila(int row) override;
    QString ArchivoLogActual() const override;
    void SetArchivoLogActual(const QString &ruta) override;
    void MarcarLogCargado() override;
    void ActualizarEstadisticas() override;
    void dameconfirmados() override;

    void SetMenuActivo(MenuLibro item, bool activo) override;
    void SetMenuMarcado(MenuLibro item, bool marcado) override;
    void SetPanelEstado(int panel, const QString &texto) override;
    void MensajeTray(QSystemTrayIcon *icono, const QString &titulo, const QString &mensaje) override;

    bool RigConectado() const override;
    bool ActivarApi(QString *error) override;
    void DesactivarApi() override;
    void TerminarEnlace() override;
    void ImportarNube() override;
    void RecuperarCopiaSeguridad() override;
    void DescargaMaster() override;

  private:
    ContactosAparte aparte_;
};
