// Windows of subsystems that are still being written. Each one exists with
// its class name, object name and caption so that the start-up creates every
// window in its place and every menu command has a target; the subsystem
// that owns a window replaces its line here with the real class.
#pragma once

#include "logbooks/log_book_window.h"
#include "logbooks/settings_dialog.h"
#include "logcore/reference_tables.h"
#include "mainwindow/locator_calculator.h"
#include "rig/rig_panel.h"
#include "services/callbook/bulk_download.h"
#include "services/callbook/callbook_windows.h"
#include "services/callbook/services_dialog.h"
#include "services/club/club_backups_window.h"
#include "services/club/club_login_window.h"
#include "services/dxcluster.h"
#include "services/miravel_query.h"

#include <QDialog>
#include <QString>

// The reference tables window and the locator calculator, created at
// start-up like the others. The rig panel (TForm13), the DX cluster window
// (TForm33) and the retrieval query's window (TForm57) come from their
// own headers above.
extern TForm2 *Form2;
extern TForm54 *Form54;

// An empty window that stands for one of the program's windows until its
// subsystem fills it.
class TVentanaPendiente : public QDialog
{
  public:
    TVentanaPendiente(const QString &objectName, const QString &caption);
};

#define ORV_VENTANA_PENDIENTE(Clase, Global)                                                                 \
    class Clase : public TVentanaPendiente                                                                   \
    {                                                                                                        \
      public:                                                                                                \
        Clase();                                                                                             \
    };                                                                                                       \
    extern Clase *Global;

// Log books, contests and contact editing.
#include "logbooks/contact_editor.h"
#include "logbooks/contest_wizard.h"
#include "logbooks/views/calls_list_window.h"
#include "logbooks/views/cb_divisions_window.h"
#include "logbooks/views/dxcc_window.h"
#include "logbooks/views/listing_window.h"
#include "logbooks/views/visible_columns_window.h"
// Station link.
ORV_VENTANA_PENDIENTE(TForm50, Form50)
// Import and export.
#include "importexport/export_window.h"
#include "importexport/import_windows.h"
// Digital modes and the rig.
#include "digimodes/digimodes_window.h"
#include "digimodes/memory_dialog.h"
#include "digimodes/ptt_selector.h"
extern TForm11_64 *Form11_64;
extern TForm12 *Form12;
ORV_VENTANA_PENDIENTE(TForm14, Form14)
extern TForm39 *Form39;
// FT8/FT4 (created on first use).
#include "ft8window/ft8_window.h"
// Online services and the DX cluster.
#include "services/eqsl/eqsl_windows.h"
#include "services/eqsl/myeqsl_windows.h"
#include "services/nimbalog/nimbalog_window.h"
// QSL cards, labels and e-mail.
#include "qslprint/card_editor.h"
#include "qslprint/card_info.h"
#include "qslprint/card_preview.h"
#include "qslprint/label_queue_window.h"
#include "qslprint/label_sheet_window.h"
#include "qslprint/mail_settings.h"
// Windows without behaviour.
ORV_VENTANA_PENDIENTE(TForm46, Form46)
