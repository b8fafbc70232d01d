/*
 * Builds a one-line input dialog whose OK button is enabled only while the field holds more than
 * blanks; Address() then gives the caller the trimmed text.
 */
#include "playlist/UrlDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

UrlDialog::UrlDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Input a URL to open here"));
    auto* hint =
        new QLabel(QStringLiteral("For example: http://www.example.com/music/song.mp3"), this);
    mEdit = new QLineEdit(this);
    mEdit->setObjectName(QStringLiteral("edit1041"));
    mEdit->setMaxLength(kMaxLength);
    mEdit->setMinimumWidth(360);
    hint->setBuddy(mEdit);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    // The field starts out empty and textChanged fires only on a change, so the starting state has
    // to be set by hand.
    ok->setEnabled(false);
    // Nothing to open until something is typed.
    connect(mEdit, &QLineEdit::textChanged, ok,
            [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(mEdit);
    layout->addWidget(buttons);
}

QString UrlDialog::Address() const
{
    // Trimmed the same way as in the check that enables OK, so text confirmed with that button is
    // not empty here.
    return mEdit->text().trimmed();
}
