// Message boxes and questions. Every window asks through these functions so
// that tests can answer instead of a person: a test installs a hook and no
// modal dialog ever opens. Without a hook on a headless platform the default
// answer is returned, so nothing can block.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace orv
{

enum class DialogKind { Information, Warning, Error, Question };

enum DialogButton : int {
    BtnOk = 0x1,
    BtnCancel = 0x2,
    BtnYes = 0x4,
    BtnNo = 0x8,
};

struct DialogRequest {
    DialogKind kind = DialogKind::Information;
    QString title;
    QString text;
    int buttons = BtnOk; // a set of DialogButton
    int defaultButton = BtnOk;
};

using DialogHook = std::function<int(const DialogRequest &)>;

// Installs the hook that answers every dialog (nullptr removes it).
void SetDialogHook(DialogHook hook);

// Shows a dialog and returns the button pressed.
int AskDialog(const DialogRequest &request, QWidget *parent = nullptr);

// ShowMessage: an information box with OK.
void ShowMessage(const QString &text, QWidget *parent = nullptr);
// A warning or error box with OK.
void ShowWarning(const QString &text, QWidget *parent = nullptr);
void ShowError(const QString &text, QWidget *parent = nullptr);
// A Yes/No question; true on Yes.
bool AskYesNo(const QString &text, QWidget *parent = nullptr, bool defaultYes = false);

// Records every dialog and answers with a fixed button (for tests):
//   DialogRecorder rec(BtnYes); ... rec.requests ...
struct DialogRecorder {
    explicit DialogRecorder(int answer = BtnOk);
    ~DialogRecorder();
    DialogRecorder(const DialogRecorder &) = delete;
    DialogRecorder &operator=(const DialogRecorder &) = delete;
    int answer;
    QList<DialogRequest> requests;
    QStringList texts() const;
};

} // namespace orv
