/*
 * Each Run function builds a SmallDialog on the stack, fills it from the navigator or from the
 * caller's values, and changes nothing unless the dialog ends with OK. The subpicture, audio and
 * angle dialogs go through FillStreams first, which decides whether there is anything to choose.
 * List positions count from 0, while angles and parental levels count from 1, so those two are
 * shifted by one on the way out. The chapter and time dialogs use no engine: they write the
 * entered numbers back through their pointers, which must not be null.
 */
#include "dvd/DvdDialogs.h"

#include "dvd/DvdEngine.h"
#include "platform/ModalLoops.h"
#include "platform/Prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
using namespace MessageBoxFlags;

// A dialog with its caption, a column of rows and OK/Cancel.
class SmallDialog : public QDialog {
public:
    SmallDialog(const QString& caption, QWidget* parent) : QDialog(parent)
    {
        setWindowTitle(caption);
        setModal(true);
        mLayout = new QVBoxLayout(this);
    }
    // The layout hands the widget to the dialog, which deletes it with itself, so callers pass
    // fresh widgets and keep plain pointers. With `id` 0 the object name is left alone, which
    // keeps the name that NumberEdit has already given.
    void Add(QWidget* widget, int id = 0)
    {
        if (id)
            widget->setObjectName(QString::number(id));
        mLayout->addWidget(widget);
    }
    // Adds the button row below whatever was added before, so it is called once, after the last
    // Add. Cancel and closing the window both give false.
    bool Run()
    {
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        mLayout->addWidget(buttons);
        return ModalLoops::Exec(*this) == QDialog::Accepted;
    }

private:
    QVBoxLayout* mLayout;
};

// A number field with its arrows: digits only, from `lower` to `upper`.
QSpinBox* NumberEdit(int id, int lower, int upper, int value)
{
    auto* edit = new QSpinBox;
    edit->setObjectName(QString::number(id));
    // The range goes in before the value because a spin box cuts a value to the range it has. With
    // its default of 0 to 99 still in force, chapter 150 would become 99.
    edit->setRange(lower, upper);
    edit->setValue(value);
    return edit;
}

enum class StreamKind { Subpicture, Audio, Angle };

// Fills `list` with the streams or angles: the count, 0 when there are none or the navigator
// cannot say. The current one is selected.
int FillStreams(DvdEngine& engine, Prompts& prompts, StreamKind kind, QComboBox* list, bool* shown)
{
    // Without a graph the answer is 0 with no message box, unlike the refusal by the navigator
    // below.
    if (engine.State() == DvdEngine::NoGraph)
        return 0;
    list->clear();
    DvdNavigator& nav = engine.Navigator();
    DvdStreamInfo info;
    const DvdResult asked = kind == StreamKind::Subpicture ? nav.SubpictureStreams(info)
                            : kind == StreamKind::Audio    ? nav.AudioStreams(info)
                                                           : nav.Angles(info);
    if (asked != DvdResult::Ok) {
        prompts.MessageBox(nullptr,
                           kind == StreamKind::Angle
                               ? QStringLiteral("Not ready to find angle information")
                               : QStringLiteral("Not ready to find language information"),
                           QStringLiteral("Warning"), MB_OK);
        return 0;
    }
    for (int i = 0; i < info.count; ++i) {
        if (kind == StreamKind::Angle) {
            list->addItem(QStringLiteral("Angle %1").arg(i + 1));
            continue;
        }
        bool ok = false;
        // Names are asked for one by one, and a single failure gives 0 for the whole list, so the
        // caller shows no dialog even if earlier names were already added.
        const QString name = engine.StreamName(kind == StreamKind::Audio, i, &ok);
        if (!ok)
            return 0;
        list->addItem(name);
    }
    if (info.count != 0)
        list->setCurrentIndex(kind == StreamKind::Angle ? info.current - 1 : info.current);
    // Only the subpicture dialog passes `shown`. It is written on success alone, so after a 0 the
    // caller's value is unchanged.
    if (shown)
        *shown = !info.disabled;
    return info.count;
}
} // namespace

namespace DvdDialogs {

bool RunParentalLevels(DvdEngine& engine, QWidget* parent)
{
    SmallDialog dialog(QStringLiteral("Parental Levels"), parent);
    dialog.Add(new QLabel(QStringLiteral("Select Parental Level")));
    dialog.Add(new QLabel(QStringLiteral("Level:")));
    auto* levels = new QListWidget;
    for (int level = 1; level <= 8; ++level)
        levels->addItem(QStringLiteral("%1").arg(level));
    dialog.Add(levels, 1002);
    if (!dialog.Run())
        return false;
    // With no current row, currentRow() is -1. OK then sends nothing to the navigator but still
    // counts as OK. Row 0 is level 1.
    if (levels->currentRow() >= 0)
        engine.Navigator().SelectParentalLevel(levels->currentRow() + 1);
    return true;
}

bool RunSubpictureStream(DvdEngine& engine, Prompts& prompts, QWidget* parent)
{
    SmallDialog dialog(QStringLiteral("Subpicture Stream"), parent);
    dialog.Add(new QLabel(QStringLiteral("Choose Subpicture Stream:")));
    auto* list = new QComboBox;
    // The list joins the dialog before FillStreams runs, so the early return below frees it
    // together with the dialog.
    dialog.Add(list, 1003);
    auto* show = new QCheckBox(QStringLiteral("Show Subpicture"));
    dialog.Add(show, 1004);
    bool shown = true;
    if (FillStreams(engine, prompts, StreamKind::Subpicture, list, &shown) == 0)
        return false;
    show->setChecked(shown);
    if (!dialog.Run())
        return false;
    DvdNavigator& nav = engine.Navigator();
    // The check box is applied first and on its own, so unchecking it still lets the chosen stream
    // be selected. Neither result is looked at: true means that OK was pressed, not that the
    // navigator agreed.
    nav.SetSubpictureState(show->isChecked());
    if (list->currentIndex() >= 0)
        nav.SelectSubpictureStream(list->currentIndex());
    return true;
}

bool RunAudioStream(DvdEngine& engine, Prompts& prompts, QWidget* parent)
{
    SmallDialog dialog(QStringLiteral("Audio Stream"), parent);
    dialog.Add(new QLabel(QStringLiteral("Choose Audio Stream:")));
    auto* list = new QComboBox;
    dialog.Add(list, 1005);
    if (FillStreams(engine, prompts, StreamKind::Audio, list, nullptr) == 0)
        return false;
    if (!dialog.Run())
        return false;
    // A combo box without a current entry reports -1, which must not reach the navigator as a
    // stream number.
    if (list->currentIndex() >= 0)
        engine.Navigator().SelectAudioStream(list->currentIndex());
    return true;
}

bool RunAngle(DvdEngine& engine, Prompts& prompts, QWidget* parent)
{
    SmallDialog dialog(QStringLiteral("Angle"), parent);
    dialog.Add(new QLabel(QStringLiteral("Choose Angle:")));
    auto* list = new QComboBox;
    dialog.Add(list, 1006);
    // One angle is no choice: no dialog.
    if (FillStreams(engine, prompts, StreamKind::Angle, list, nullptr) <= 1)
        return false;
    if (!dialog.Run())
        return false;
    // Turns the row back into an angle number, the reverse of the shift in FillStreams: row 1 is
    // angle 2.
    if (list->currentIndex() >= 0)
        engine.Navigator().SelectAngle(list->currentIndex() + 1);
    return true;
}

bool RunPlayChapter(QWidget* parent, unsigned* chapter)
{
    SmallDialog dialog(QStringLiteral("Play Chapter"), parent);
    dialog.Add(new QLabel(QStringLiteral("Chapter:")));
    // A value outside 1 to 999 is cut to the nearest end, so a chapter of 0 opens as 1, and OK
    // without an edit then returns 1.
    QSpinBox* edit = NumberEdit(1007, 1, 999, static_cast<int>(*chapter));
    dialog.Add(edit);
    if (!dialog.Run())
        return false;
    *chapter = static_cast<unsigned>(edit->value());
    return true;
}

bool RunPlayChapterInTitle(QWidget* parent, unsigned* title, unsigned* chapter)
{
    SmallDialog dialog(QStringLiteral("Play Chapter In Title"), parent);
    dialog.Add(new QLabel(QStringLiteral("Title:")));
    QSpinBox* titleEdit = NumberEdit(1010, 1, 99, static_cast<int>(*title));
    dialog.Add(titleEdit);
    dialog.Add(new QLabel(QStringLiteral("Chapter:")));
    QSpinBox* chapterEdit = NumberEdit(1007, 1, 999, static_cast<int>(*chapter));
    dialog.Add(chapterEdit);
    // Both numbers are written together after OK. Cancel leaves both as the caller had them.
    if (!dialog.Run())
        return false;
    *title = static_cast<unsigned>(titleEdit->value());
    *chapter = static_cast<unsigned>(chapterEdit->value());
    return true;
}

bool RunPlayAtTime(QWidget* parent, DvdTimecode* time)
{
    SmallDialog dialog(QStringLiteral("Play at Specified Time"), parent);
    dialog.Add(new QLabel(QStringLiteral("HH:MM:SS")));
    // Minutes and seconds go up to 60; the navigator takes or refuses what is entered.
    QSpinBox* hours = NumberEdit(1011, 0, 99, time->hours);
    QSpinBox* minutes = NumberEdit(1012, 0, 60, time->minutes);
    QSpinBox* seconds = NumberEdit(1013, 0, 60, time->seconds);
    dialog.Add(hours);
    dialog.Add(minutes);
    dialog.Add(seconds);
    if (!dialog.Run())
        return false;
    // The frames stay as they came in.
    time->hours = static_cast<std::uint8_t>(hours->value());
    // The ranges end at 60, so the values fit the 8-bit fields. An entry of 60 is passed on as 60,
    // not carried into the hours.
    time->minutes = static_cast<std::uint8_t>(minutes->value());
    time->seconds = static_cast<std::uint8_t>(seconds->value());
    return true;
}

QString KaraokeContentName(std::uint16_t contents)
{
    static const char* const kNames[] = {"GuideVocal1",  "GuideVocal2",  "GuideMelody1",
                                         "GuideMelody2", "GuideMelodyA", "GuideMelodyB",
                                         "SoundEffectA", "SoundEffectB"};
    // The lowest set bit wins: 0x06 has bits 1 and 2 and gives "GuideVocal2". Bits above 7 are not
    // looked at, so 0x0100 gives "Unknown".
    for (int bit = 0; bit < 8; ++bit)
        if (contents & (1u << bit))
            return QString::fromLatin1(kNames[bit]);
    return QStringLiteral("Unknown");
}

int KaraokeMode(bool channel2, bool channel3, bool channel4)
{
    // Each channel sets the same bit in the low and the high byte. Channels 2 and 4 together give
    // 0x0808 | 0x2020 = 0x2828, and none gives 0.
    return (channel2 ? 0x0808 : 0) | (channel3 ? 0x1010 : 0) | (channel4 ? 0x2020 : 0);
}

bool RunKaraoke(DvdEngine& engine, Prompts& prompts, QWidget* parent)
{
    const QString caption = QStringLiteral("Error!");
    DvdNavigator& nav = engine.Navigator();
    DvdAudioAttributes audio;
    // Three checks come before the dialog is built: the audio attributes can be read, they
    // announce karaoke, and the karaoke attributes can be read. Each failure shows its own box and
    // returns false.
    if (nav.AudioAttributes(-1, audio) != DvdResult::Ok) {
        prompts.MessageBox(nullptr, QStringLiteral("GetAudioAttributes Failed"), caption, MB_OK);
        return false;
    }
    if (audio.applicationMode != 1) {
        prompts.MessageBox(nullptr, QStringLiteral("There is no karaoke data in this audio stream"),
                           caption, MB_OK);
        return false;
    }
    DvdKaraokeAttributes karaoke;
    if (nav.KaraokeAttributes(-1, karaoke) != DvdResult::Ok) {
        prompts.MessageBox(nullptr, QStringLiteral("GetKaraokeAttributes Failed"), caption, MB_OK);
        return false;
    }
    SmallDialog dialog(QStringLiteral("Karaoke Mixing"), parent);
    QCheckBox* boxes[3];
    for (int i = 0; i < 3; ++i) {
        // The boxes stand for channels 2, 3 and 4, hence the shift by 2: box 0 is labelled from
        // channelContents[2]. They start unchecked whatever mode is in force, so OK without a
        // click selects mode 0.
        boxes[i] = new QCheckBox(KaraokeContentName(karaoke.channelContents[2 + i]));
        dialog.Add(boxes[i], 1016 + i);
    }
    if (!dialog.Run())
        return false;
    const int mode =
        KaraokeMode(boxes[0]->isChecked(), boxes[1]->isChecked(), boxes[2]->isChecked());
    // A refusal is reported in a box, but the function still returns true, because its answer
    // tells only how the dialog ended.
    if (nav.SelectKaraokeMode(mode) != DvdResult::Ok)
        prompts.MessageBox(nullptr, QStringLiteral("SelectKaraokeAudioPresentationMode Failed"),
                           caption, MB_OK);
    return true;
}
} // namespace DvdDialogs
