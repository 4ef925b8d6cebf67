/*
 * Sends every message and question through AskDialog, which picks one of three ways to answer: the
 * installed hook, the default button when no box can be shown, or a real modal box. The button
 * flags are translated to Qt's on the way in and back on the way out. The recorder is a ready-made
 * hook that lives as long as its object.
 */
#include "platform/dialogs.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include <mutex>

namespace orv
{

namespace
{

std::mutex g_hookMutex;
DialogHook g_hook;

QMessageBox::Icon IconFor(DialogKind kind)
{
    switch (kind) {
    case DialogKind::Information:
        return QMessageBox::Information;
    case DialogKind::Warning:
        return QMessageBox::Warning;
    case DialogKind::Error:
        return QMessageBox::Critical;
    case DialogKind::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// Translates flag by flag: BtnYes | BtnNo is 0xC and gives Yes | No.
QMessageBox::StandardButtons ButtonsFor(int set)
{
    QMessageBox::StandardButtons b;
    if (set & BtnOk)
        b |= QMessageBox::Ok;
    if (set & BtnCancel)
        b |= QMessageBox::Cancel;
    if (set & BtnYes)
        b |= QMessageBox::Yes;
    if (set & BtnNo)
        b |= QMessageBox::No;
    return b;
}

int FromStandard(int button)
{
    switch (button) {
    case QMessageBox::Ok:
        return BtnOk;
    case QMessageBox::Yes:
        return BtnYes;
    case QMessageBox::No:
        return BtnNo;
    // Any other result counts as Cancel, even in a box without that button, so AskYesNo takes it
    // as no.
    default:
        return BtnCancel;
    }
}

bool Headless()
{
    const QString platform = QGuiApplication::platformName();
    // Without a QApplication no widget can be created, so a console program counts as headless
    // too.
    return !qobject_cast<QApplication *>(QCoreApplication::instance()) ||
           platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

} // namespace

void SetDialogHook(DialogHook hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_hook = std::move(hook);
}

int AskDialog(const DialogRequest &request, QWidget *parent)
{
    DialogHook hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        // Copied under the lock and called after it is released, so a hook may itself call
        // SetDialogHook or open another dialog without deadlock.
        hook = g_hook;
    }
    if (hook)
        return hook(request);
    if (Headless())
        return request.defaultButton;
    QMessageBox box(IconFor(request.kind),
                    request.title.isEmpty() ? QStringLiteral("Orv Desktop 64") : request.title, request.text,
                    ButtonsFor(request.buttons), parent);
    // Goes through the same translation as the button set, so defaultButton should be a single
    // flag.
    box.setDefaultButton(QMessageBox::StandardButton(int(ButtonsFor(request.defaultButton))));
    return FromStandard(box.exec());
}

void ShowMessage(const QString &text, QWidget *parent)
{
    AskDialog({DialogKind::Information, QString(), text, BtnOk, BtnOk}, parent);
}

void ShowWarning(const QString &text, QWidget *parent)
{
    AskDialog({DialogKind::Warning, QString(), text, BtnOk, BtnOk}, parent);
}

void ShowError(const QString &text, QWidget *parent)
{
    AskDialog({DialogKind::Error, QString(), text, BtnOk, BtnOk}, parent);
}

bool AskYesNo(const QString &text, QWidget *parent, bool defaultYes)
{
    // With no hook on a headless platform the answer is therefore defaultYes.
    return AskDialog({DialogKind::Question, QString(), text, BtnYes | BtnNo, defaultYes ? BtnYes : BtnNo},
                     parent) == BtnYes;
}

DialogRecorder::DialogRecorder(int answer_) : answer(answer_)
{
    // The hook holds this object's address, so the recorder must stay in place until its
    // destructor removes the hook.
    SetDialogHook([this](const DialogRequest &r) {
        requests.append(r);
        // The fixed answer is used only where the dialog offers it: BtnYes on an OK box gives 0x1
        // & 0x4 = 0, so the default BtnOk is returned.
        return (r.buttons & answer) ? answer : r.defaultButton;
    });
}

DialogRecorder::~DialogRecorder()
{
    // Leaves no hook at all; one installed before the recorder is not put back.
    SetDialogHook(nullptr);
}

QStringList DialogRecorder::texts() const
{
    QStringList out;
    for (const auto &r : requests)
        out << r.text;
    return out;
}

} // namespace orv
