/*
 * Shows modal boxes and file dialogs with Qt and turns their outcome into the classic answer codes
 * or into paths. Each method asks ModalLoops::Ending() before it opens anything and gives the
 * cancelled result while that is true. Otherwise a ModalLoops::Scope lives for as long as the
 * dialog's nested event loop runs. Objects made here are watched by a QPointer, because that loop
 * can run code that deletes their owner.
 */
#include "platform/Prompts.h"

#include "platform/ModalLoops.h"

#include <QFileDialog>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>

using namespace MessageBoxFlags;
using namespace MessageBoxAnswers;

// Every box shown is logged (debug): what the user was told, for bug reports and for tests that
// drive the real program.
Q_LOGGING_CATEGORY(lcPrompts, "marvolin.prompts", QtInfoMsg)

Prompts::~Prompts() = default;

int QtPrompts::MessageBox(QWidget* owner, const QString& text, const QString& caption,
                          unsigned flags)
{
    // On the heap: the owner window may be deleted while the box is open, its children with it.
    auto* box = new QMessageBox(owner);
    const QPointer<QMessageBox> guard(box);
    box->setWindowTitle(caption);
    box->setText(text);
    // The flags hold two independent fields: the second hex digit picks the icon, the lowest the
    // buttons. MB_YESNO | MB_ICONQUESTION is 0x24, so 0x20 is matched here and 0x4 in the switch
    // below.
    switch (flags & 0xF0u) {
    case MB_ICONERROR:
        box->setIcon(QMessageBox::Critical);
        break;
    case MB_ICONQUESTION:
        box->setIcon(QMessageBox::Question);
        break;
    case MB_ICONWARNING:
        box->setIcon(QMessageBox::Warning);
        break;
    case MB_ICONINFORMATION:
        box->setIcon(QMessageBox::Information);
        break;
    default:
        box->setIcon(QMessageBox::NoIcon);
        break;
    }
    QMessageBox::StandardButtons buttons;
    // Serves both as the button that Esc stands for and as the answer when no box may open. A box
    // with OK alone therefore answers IDOK while the program ends.
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (flags & 0xFu) {
    case MB_OKCANCEL:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    case MB_YESNOCANCEL:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    case MB_YESNO:
        buttons = QMessageBox::Yes | QMessageBox::No;
        escape = QMessageBox::No;
        break;
    case MB_RETRYCANCEL:
        buttons = QMessageBox::Retry | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    // MB_OK and any value not listed above get a single OK button.
    default:
        buttons = QMessageBox::Ok;
        break;
    }
    box->setStandardButtons(buttons);
    box->setEscapeButton(escape);
    // While the program ends, every box is answered as if cancelled.
    int chosen = escape;
    qCDebug(lcPrompts).noquote() << "message box:" << caption << "|" << text;
    if (!ModalLoops::Ending()) {
        const ModalLoops::Scope scope;
        chosen = box->exec();
    }
    // The guard is null when the owner took the box with it, and deleting null does nothing.
    // Deleting through `box` would then free it twice.
    delete guard.data();
    // Qt's button values differ from the classic ones (Yes is 0x4000 in Qt, 6 here), so callers
    // get the translated code. Whatever is not matched counts as cancelled.
    switch (chosen) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Retry:
        return IDRETRY;
    default:
        return IDCANCEL;
    }
}

QStringList QtPrompts::OpenFileNames(QWidget* owner, const QString& title, const QString& folder,
                                     const QStringList& filters, bool multiple)
{
    auto* dialog = new QFileDialog(owner, title, folder);
    const QPointer<QFileDialog> guard(dialog);
    dialog->setNameFilters(filters);
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    QStringList chosen;
    if (!ModalLoops::Ending()) {
        const ModalLoops::Scope scope;
        // The guard is tested after exec() returns, since the dialog may have been destroyed
        // during it; the result then stays empty, as for a cancel.
        if (dialog->exec() == QDialog::Accepted && guard)
            chosen = guard->selectedFiles();
    }
    delete guard.data();
    return chosen;
}

QString QtPrompts::SaveFileName(QWidget* owner, const QString& title, const QString& folder,
                                const QStringList& filters)
{
    auto* dialog = new QFileDialog(owner, title, folder);
    const QPointer<QFileDialog> guard(dialog);
    dialog->setNameFilters(filters);
    // The file mode stays at Qt's default, AnyFile, so that a name that does not exist yet can be
    // chosen.
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    QString chosen;
    if (!ModalLoops::Ending()) {
        const ModalLoops::Scope scope;
        // constFirst() needs a list that is not empty, so an accepted dialog without a selection
        // is treated as cancelled.
        if (dialog->exec() == QDialog::Accepted && guard && !guard->selectedFiles().isEmpty())
            chosen = guard->selectedFiles().constFirst();
    }
    delete guard.data();
    return chosen;
}

QString QtPrompts::ChooseFolder(QWidget* owner, const QString& title, const QString& folder)
{
    if (ModalLoops::Ending())
        return {};
    const ModalLoops::Scope scope;
    // The static call creates and destroys its own dialog, so there is no object to guard here. It
    // returns an empty string on cancel.
    return QFileDialog::getExistingDirectory(owner, title, folder);
}
