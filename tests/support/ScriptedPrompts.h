// Prompts for tests: records every box and dialog with its exact texts and answers from a script.
#pragma once

#include "platform/Prompts.h"

#include <QList>

#include <functional>

struct PromptCall {
    QString kind; // "box", "open", "save", "folder"
    QString text; // the box text, or the dialog title
    QString caption;
    unsigned flags = 0;
    QStringList filters;
};

class ScriptedPrompts : public Prompts {
public:
    int MessageBox(QWidget* owner, const QString& text, const QString& caption,
                   unsigned flags) override;
    QStringList OpenFileNames(QWidget* owner, const QString& title, const QString& folder,
                              const QStringList& filters, bool multiple) override;
    QString SaveFileName(QWidget* owner, const QString& title, const QString& folder,
                         const QStringList& filters) override;
    QString ChooseFolder(QWidget* owner, const QString& title, const QString& folder) override;

    QList<PromptCall> calls;
    // Answers, taken from the front; when a list is empty the box answers IDOK and the dialogs
    // are cancelled.
    QList<int> boxAnswers;
    QList<QStringList> openAnswers;
    QStringList saveAnswers;
    QStringList folderAnswers;
    // Runs inside each box, as the real modal box would run the event loop.
    std::function<void(const PromptCall&)> onBox;

    QStringList BoxTexts() const;
};
