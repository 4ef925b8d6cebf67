// The backups window "Copias de Seguridad" (TForm22): the member's log-book
// backups on the club's server, newest first, with download into the
// folder "logs" and deletion from the right-button menu. It lives from
// start-up to exit and is shown modally.
#pragma once

#include <QDialog>
#include <QStringList>

class QAction;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;

class TForm22 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm22(QWidget *parent = nullptr);

    QPushButton *SpeedButton1 = nullptr; // "&Ver Libros de Guardia"
    QListWidget *ListBox1 = nullptr;     // Nombre + 3 blanks + Fecha
    QMenu *PopupMenu1 = nullptr;
    QAction *DescargarLibrodeGuardia1 = nullptr;
    QAction *borrarLibrodeGuardia1 = nullptr;
    // Parallel to ListBox1: each line's backup id and name.
    QStringList FIds;
    QStringList FNombres;

    void FormShow();
    void FormClose();
    bool FormCloseQuery();
    void SpeedButton1Click();
    // Right button: the line under the mouse (viewport coordinates) is
    // selected so that the menu acts on it.
    void ListBox1MouseDown(Qt::MouseButton boton, const QPoint &pos);
    void ListBox1DblClick();
    void DescargarLibrodeGuardia1Click();
    void borrarLibrodeGuardia1Click();
    // Reads the server's list again.
    void Refrescar();

  protected:
    void showEvent(QShowEvent *event) override;

  public slots:
    void done(int result) override;
};

extern TForm22 *Form22;
