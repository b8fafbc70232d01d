/*
 * Shows the association table as three groups of check boxes and hands the user's choice to the
 * store. The constructor builds one box per matching row and then loads the current state from the
 * store; nothing is written until OK. The box array is indexed by table row, which lets Boxes()
 * and SetBoxes() copy straight to and from the store's array.
 */
#include "assoc/FileAssocDialog.h"

#include "platform/Prompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcAssoc, "marvolin.assoc")

FileAssocDialog::FileAssocDialog(AssociationStore& store, Prompts& prompts,
                                 std::function<void()> help, QWidget* parent)
    : QDialog(parent), mStore(store), mPrompts(prompts), mHelp(std::move(help))
{
    setWindowTitle(QStringLiteral("File associations"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Open these file types with Marvolin:"), this));

    // These strings are compared with the table's second column, and titles runs parallel to them.
    // A row matching none would get no check box, and its null slot in mBoxes would be
    // dereferenced by Boxes() and SetBoxes().
    const char* const groups[] = {"Video file", "Audio file", "Image file"};
    const char* const titles[] = {"Video", "Audio", "Images"};
    auto* row = new QHBoxLayout;
    for (int g = 0; g < 3; ++g) {
        auto* box = new QGroupBox(QString::fromLatin1(titles[g]), this);
        auto* grid = new QGridLayout(box);
        int n = 0;
        for (int k = 0; k < kAssociationRows; ++k) {
            if (qstrcmp(kAssociationTable[k].contentType, groups[g]) != 0)
                continue;
            auto* check = new QCheckBox(QString::fromLatin1(kAssociationTable[k].extension), box);
            check->setObjectName(QStringLiteral("check") +
                                 QString::number(kFirstAssociationBox + k));
            const QString mime =
                MimeTypeForExtension(QString::fromLatin1(kAssociationTable[k].extension));
            check->setToolTip(mime.isEmpty() ? QStringLiteral("No media type of its own") : mime);
            // n counts within the group, three boxes to a row: the fifth box has n = 4 and lands
            // in row 1, column 1.
            grid->addWidget(check, n / 3, n % 3);
            mBoxes[static_cast<size_t>(k)] = check;
            ++n;
        }
        row->addWidget(box, 0, Qt::AlignTop);
    }
    layout->addLayout(row);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    // 1099 follows directly on the last check box, 1098.
    buttons->button(QDialogButtonBox::Help)->setObjectName(QStringLiteral("button1099"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FileAssocDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::helpRequested, this, [this] {
        if (mHelp)
            mHelp();
    });
    layout->addWidget(buttons);

    // Starts all clear, so a row without a media type, or whose type has no default, is shown
    // unchecked.
    AssociationBoxes boxes{};
    mStore.ShowAssociations(boxes);
    SetBoxes(boxes);
}

AssociationBoxes FileAssocDialog::Boxes() const
{
    AssociationBoxes boxes{};
    for (size_t k = 0; k < mBoxes.size(); ++k)
        boxes[k] = mBoxes[k]->isChecked();
    return boxes;
}

void FileAssocDialog::SetBoxes(const AssociationBoxes& boxes)
{
    for (size_t k = 0; k < mBoxes.size(); ++k)
        mBoxes[k]->setChecked(boxes[k]);
}

void FileAssocDialog::accept()
{
    // The error text is filled in by the store and goes to both the log and the message.
    QString error;
    if (!mStore.ApplyAssociations(Boxes(), &error)) {
        qCWarning(lcAssoc) << "file associations not saved:" << error;
        mPrompts.MessageBox(
            this, QStringLiteral("The file associations could not be saved:\n%1").arg(error),
            QStringLiteral("Marvolin"), MessageBoxFlags::MB_OK | MessageBoxFlags::MB_ICONWARNING);
    }
    // Reached after a failed save as well: the dialog closes as accepted once the warning is
    // dismissed, so its result does not tell whether the files were written.
    QDialog::accept();
}
