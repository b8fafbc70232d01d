// Every message box and common dialog of the player goes through Prompts, so that tests can read
// the exact texts and choose the answers. Flags and answers keep the classic message-box values.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace MessageBoxFlags {
enum : unsigned {
    MB_OK = 0x0,
    MB_OKCANCEL = 0x1,
    MB_YESNOCANCEL = 0x3,
    MB_YESNO = 0x4,
    MB_RETRYCANCEL = 0x5,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};
}

namespace MessageBoxAnswers {
enum : int { IDOK = 1, IDCANCEL = 2, IDRETRY = 4, IDYES = 6, IDNO = 7 };
}

class Prompts {
public:
    virtual ~Prompts();

    // Returns the button chosen (IDOK, IDYES...). `owner` may be null: a box without owner.
    virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                           unsigned flags) = 0;

    // `filters` are Qt name filters ("Media Files (*.mp3 *.avi)"); an empty result means cancelled.
    virtual QStringList OpenFileNames(QWidget* owner, const QString& title, const QString& folder,
                                      const QStringList& filters, bool multiple) = 0;
    virtual QString SaveFileName(QWidget* owner, const QString& title, const QString& folder,
                                 const QStringList& filters) = 0;
    virtual QString ChooseFolder(QWidget* owner, const QString& title, const QString& folder) = 0;
};

// The desktop implementation: QMessageBox and QFileDialog, all modal.
class QtPrompts : public Prompts {
public:
    int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                   unsigned flags) override;
    QStringList OpenFileNames(QWidget* owner, const QString& title, const QString& folder,
                              const QStringList& filters, bool multiple) override;
    QString SaveFileName(QWidget* owner, const QString& title, const QString& folder,
                         const QStringList& filters) override;
    QString ChooseFolder(QWidget* owner, const QString& title, const QString& folder) override;
};
