// The log-book window "Abrir Libro de Guardia" (TForm19): the way into a log
// book. It lists the headers of the folder "logs", opens the chosen one into
// the main window, deletes one, starts the creation of a new one in the
// settings dialog, and brings log books in from the club's cloud, a backup
// file or the master. It lives from start-up to exit and is shown modally
// by the main window.
#pragma once

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QSystemTrayIcon;
class QTimer;

class TForm19 : public QDialog
{
    Q_OBJECT
  public:
    explicit TForm19(QWidget *parent = nullptr);
    ~TForm19() override;

    QLabel *Label1 = nullptr;
    QListWidget *ListBox1 = nullptr;     // header file names, as listed
    QListWidget *FileListBox1 = nullptr; // hidden: the folder listing "*.lbh"
    QPushButton *SpeedButton3 = nullptr; // "C&rear nuevo log"
    QPushButton *SpeedButton1 = nullptr; // "&Abrir Log"
    QPushButton *Button2 = nullptr;      // "Importa Nube"
    QPushButton *Button3 = nullptr;      // "Importa PC"
    QPushButton *SpeedButton2 = nullptr; // "&Eliminar"
    QPushButton *Button4 = nullptr;      // "Importa Master" (hidden)
    QTimer *Timer1 = nullptr;            // 5000 ms: hides the tray icon
    QSystemTrayIcon *TrayIcon1 = nullptr;

    void FormShow();
    void ListBox1Click();
    void ListBox1DblClick();
    void SpeedButton1Click();
    void SpeedButton2Click();
    void SpeedButton3Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void FormCloseQuery();
    void Timer1Timer();

    // Points the file list at "logs", refreshes it and refills ListBox1
    // (nothing selected). The backups and restore windows call it after
    // writing log books.
    void ActualizarListas();

  protected:
    void showEvent(QShowEvent *event) override;

  public slots:
    void done(int result) override;
};

// The one log-book window of the process (null before it is created).
extern TForm19 *Form19;
