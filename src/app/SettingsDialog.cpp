/*
 * Shows the player's settings for editing and writes them back into a block that the caller owns.
 * The constructor builds the controls and fills them from that block; nothing is written until OK
 * runs accept(). That copies every control into the block, then checks the slow rate, typed as
 * free text, and keeps the dialog open when it is out of range. The block may therefore hold
 * refused values, and a caller should use it only when the dialog ends as accepted.
 */
#include "app/SettingsDialog.h"

#include "platform/Prompts.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Names a control by kind and id, so kind "edit" with id 12 gives "edit12".
QString ObjectName(const char* kind, int id)
{
    return QString::fromLatin1(kind) + QString::number(id);
}
} // namespace

// Reads the number at the start of the text and ignores what follows: "0.5x" gives 0.5. Text with
// no leading number gives 0.0, which accept() then refuses as out of range.
double ParseLeadingNumber(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^\\s*[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?"));
    const QRegularExpressionMatch match = number.match(text);
    if (!match.hasMatch())
        return 0.0;
    // The C locale keeps the point as the decimal sign whatever the user's locale is. With a
    // comma, "0,5" matches only its 0.
    return QLocale::c().toDouble(match.captured(0).trimmed());
}

// The block is held by reference and must outlive the dialog. An empty openAssociations is allowed
// and only disables its button.
SettingsDialog::SettingsDialog(PlayerSettings& block, Prompts& prompts, QWidget* parent,
                               std::function<void()> openAssociations)
    : QDialog(parent), mBlock(block), mPrompts(prompts),
      mOpenAssociations(std::move(openAssociations))
{
    setWindowTitle(QStringLiteral("Settings"));
    setModal(true);

    auto* grid = new QGridLayout;
    auto addSpin = [&](int row, int id, const QString& label, const QString& unit, int upper,
                       int value) {
        auto* spin = new QSpinBox(this);
        spin->setObjectName(ObjectName("edit", id));
        // The range must be set before the value: a new spin box stops at 99, so a stored skip of
        // 300 would be cut. A stored value outside the range is shown as the nearest end, and OK
        // writes that back.
        spin->setRange(1, upper);
        spin->setValue(value);
        auto* caption = new QLabel(label, this);
        caption->setBuddy(spin);
        grid->addWidget(caption, row, 0);
        grid->addWidget(spin, row, 1);
        grid->addWidget(new QLabel(unit, this), row, 2);
        return spin;
    };
    const QString sec = QStringLiteral("sec");
    const QString times = QStringLiteral("X");
    mSkipForward =
        addSpin(0, IDC_SKIP_FORWARD, QStringLiteral("Skip forward"), sec, 600, block.skipForward);
    mSkipBackward = addSpin(1, IDC_SKIP_BACKWARD, QStringLiteral("Skip backward"), sec, 600,
                            block.skipBackward);
    mFastForward =
        addSpin(2, IDC_FAST_FORWARD, QStringLiteral("Fast forward"), times, 4, block.fastForward);
    mFastBackward = addSpin(3, IDC_FAST_BACKWARD, QStringLiteral("Fast backward"), times, 4,
                            block.fastBackward);

    mSlowlyForward = new QLineEdit(FormatRate(block.slowlyForward), this);
    mSlowlyForward->setObjectName(ObjectName("edit", IDC_SLOWLY_FORWARD));
    mSlowlyForward->setMaxLength(9);
    auto* slowLabel = new QLabel(QStringLiteral("Slowly forward"), this);
    slowLabel->setBuddy(mSlowlyForward);
    grid->addWidget(slowLabel, 4, 0);
    grid->addWidget(mSlowlyForward, 4, 1);
    grid->addWidget(new QLabel(times, this), 4, 2);

    mFullScreen = new QCheckBox(QStringLiteral("Switch to fullscreen mode when play"), this);
    mFullScreen->setObjectName(ObjectName("check", IDC_FULLSCREEN_ON_PLAY));
    mFullScreen->setChecked(block.fullScreenOnPlay != 0);
    mAutoStart = new QCheckBox(QStringLiteral("Auto start"), this);
    mAutoStart->setObjectName(ObjectName("check", IDC_AUTO_START));
    mAutoStart->setToolTip(QStringLiteral("Play a disc as soon as it is inserted"));
    mAutoStart->setChecked(block.autoStart != 0);
    mDvdRegion = new QSpinBox(this);
    mDvdRegion->setObjectName(ObjectName("edit", IDC_DVD_REGION));
    mDvdRegion->setRange(0, 8);
    // Shown in place of the number at the minimum, 0; value() still returns 0.
    mDvdRegion->setSpecialValueText(QStringLiteral("0 (all regions)"));
    mDvdRegion->setValue(std::clamp(block.dvdRegion, 0, 8));
    auto* regionLabel = new QLabel(QStringLiteral("DVD region"), this);
    regionLabel->setBuddy(mDvdRegion);
    grid->addWidget(regionLabel, 5, 0);
    grid->addWidget(mDvdRegion, 5, 1);

    auto* note = new QLabel(QStringLiteral("Note: 'X' stands for normal playback speed"), this);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* associations = new QPushButton(QStringLiteral("File associations"), this);
    associations->setObjectName(ObjectName("button", IDC_FILE_ASSOCIATIONS));
    // Without this, Enter in a field could press this button instead of OK.
    associations->setAutoDefault(false);
    associations->setEnabled(static_cast<bool>(mOpenAssociations));
    // The action role neither accepts nor rejects, so the dialog stays open after a click.
    buttons->addButton(associations, QDialogButtonBox::ActionRole);
    connect(associations, &QPushButton::clicked, this, [this] {
        if (mOpenAssociations)
            mOpenAssociations();
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &SettingsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &SettingsDialog::reject);

    auto* layout = new QVBoxLayout(this);
    // The grid was made without a parent; adding it here gives it to the dialog's layout, which
    // then owns it.
    layout->addLayout(grid);
    layout->addWidget(mFullScreen);
    layout->addWidget(mAutoStart);
    layout->addWidget(note);
    layout->addWidget(buttons);
}

void SettingsDialog::accept()
{
    // Any nonzero stored flag shows as checked and is written back as exactly 1, the value that
    // OnDiscPoll and OpenMediaFile compare with.
    mBlock.fullScreenOnPlay = mFullScreen->isChecked() ? 1 : 0;
    mBlock.autoStart = mAutoStart->isChecked() ? 1 : 0;
    mBlock.dvdRegion = mDvdRegion->value();
    mBlock.skipForward = mSkipForward->value();
    mBlock.skipBackward = mSkipBackward->value();
    mBlock.fastForward = mFastForward->value();
    mBlock.fastBackward = mFastBackward->value();
    const double slowly = ParseLeadingNumber(mSlowlyForward->text());
    mBlock.slowlyForward = static_cast<float>(slowly);
    // Both ends are allowed: 0.1 and 0.9 pass, while 0.95 or an empty field brings the warning.
    if (slowly < 0.1 || slowly > 0.9) {
        mPrompts.MessageBox(nullptr,
                            QStringLiteral("Please input Slowly forward between 0.1 to 0.9"),
                            QStringLiteral("warning"), MessageBoxFlags::MB_OK);
        // Leaving without QDialog::accept() keeps the dialog open, with the typed text still there
        // to correct.
        return;
    }
    QDialog::accept();
}
