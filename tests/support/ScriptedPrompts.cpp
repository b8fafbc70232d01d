/*
 * Stands in for the user: each prompt is logged in `calls` and answered at once from its own
 * kind's script, so boxes and dialogs share one log in the order they came.
 */
#include "support/ScriptedPrompts.h"

int ScriptedPrompts::MessageBox(QWidget*, const QString& text, const QString& caption,
                                unsigned flags)
{
    PromptCall call{QStringLiteral("box"), text, caption, flags, {}};
    // Logged before onBox runs, so prompts raised inside the hook come later in `calls`; the local
    // `call` stays valid when they grow the list.
    calls.append(call);
    if (onBox)
        onBox(call);
    // Taken after the hook, which may still add an answer; with {1, 2} queued, a box nested in the
    // hook gets 1 and this one 2.
    return boxAnswers.isEmpty() ? MessageBoxAnswers::IDOK : boxAnswers.takeFirst();
}

QStringList ScriptedPrompts::OpenFileNames(QWidget*, const QString& title, const QString&,
                                           const QStringList& filters, bool)
{
    calls.append({QStringLiteral("open"), title, {}, 0, filters});
    // One entry answers one dialog, however many files it holds; `multiple` is neither checked nor
    // logged.
    return openAnswers.isEmpty() ? QStringList() : openAnswers.takeFirst();
}

QString ScriptedPrompts::SaveFileName(QWidget*, const QString& title, const QString&,
                                      const QStringList& filters)
{
    calls.append({QStringLiteral("save"), title, {}, 0, filters});
    return saveAnswers.isEmpty() ? QString() : saveAnswers.takeFirst();
}

QString ScriptedPrompts::ChooseFolder(QWidget*, const QString& title, const QString&)
{
    calls.append({QStringLiteral("folder"), title, {}, 0, {}});
    return folderAnswers.isEmpty() ? QString() : folderAnswers.takeFirst();
}

QStringList ScriptedPrompts::BoxTexts() const
{
    QStringList texts;
    // Keeps repeated texts, in the order shown.
    for (const PromptCall& call : calls)
        if (call.kind == QLatin1String("box"))
            texts << call.text;
    return texts;
}
