/*
 * Follows the player's settings from the conf file through SettingsStore and PlayerWindow into the
 * modal SettingsDialog, and back to the file. A test first puts the file in the state it needs,
 * then builds a store and a window on it, since the window's getters are expected to show the
 * stored values as soon as it is constructed. Changes go through RunSettings, which acts inside
 * the open dialog, and the results are read both from the window and from the file itself. The
 * prompts object is shared by the tests and records the warnings, so init empties it and deletes
 * the file before each run.
 */
#include "app/PlayerWindow.h"
#include "app/SettingsDialog.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "support/ScriptedPrompts.h"
#include "support/TestMain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>

namespace {
// The path is built on each call from XDG_CONFIG_HOME. With that variable unset it would begin at
// the root folder, so the test environment has to set it.
QString ConfFile()
{
    return QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Tovrand/marvolin.conf");
}

// Creates the folder first, because QFile::open does not create missing folders. A failed QVERIFY
// returns from this helper only: the calling test is marked as failed but runs on.
void WriteConf(const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(ConfFile()).path());
    QFile file(ConfFile());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file and an empty one both give an empty array, so a caller that must tell them apart
// has to check for the file itself.
QByteArray ReadConf()
{
    QFile file(ConfFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The [Setup] values of the settings file, as written (text).
QMap<QString, QString> SetupValues()
{
    // Reads with QSettings directly, so the checks on written values do not depend on
    // SettingsStore's own read methods. A missing file gives an empty map, which the refused rows
    // of slowlyForwardRange count on.
    QSettings raw(ConfFile(), QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Setup"));
    QMap<QString, QString> values;
    for (const QString& key : raw.childKeys())
        values.insert(key, raw.value(key).toString());
    return values;
}
} // namespace

// Qt Test runs the private slots in the order they are declared and pairs a test with the function
// of the same name ending in _data. Helpers stay in the plain private section so that they are not
// run as tests.
class TestSettingsDialog : public QObject {
    Q_OBJECT
private:
    ScriptedPrompts mPrompts;
    ManualClock mClock;

    // Runs ShowSettings; `fill` plays the user inside the modal dialog.
    void RunSettings(PlayerWindow& window, const std::function<void(SettingsDialog*)>& fill)
    {
        // A QVERIFY that fails inside the lambda leaves only the lambda. This flag then stays
        // false, and the check after ShowSettings reports that the user's part never ran.
        bool ran = false;
        // Queued before ShowSettings because that call does not return while the dialog is open.
        // The zero timer fires in the dialog's own event loop, when it is already the active modal
        // widget.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<SettingsDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            ran = true;
            fill(dialog);
            // A dialog that `fill` left open is cancelled here, otherwise ShowSettings would not
            // return. Tests that only look at the dialog, or whose OK was refused, end this way.
            if (dialog->isVisible())
                dialog->reject();
        });
        window.ShowSettings();
        QVERIFY(ran);
    }
    static QLineEdit* Slowly(SettingsDialog* d)
    {
        return d->findChild<QLineEdit*>(QStringLiteral("edit1057"));
    }
    // Object names are "edit" followed by the control id in decimal, so an id of 1057 would look
    // for "edit1057", the name Slowly uses. An id without a matching child gives null, and the
    // callers use the pointer at once.
    static QSpinBox* Spin(SettingsDialog* d, int id)
    {
        return d->findChild<QSpinBox*>(QStringLiteral("edit") + QString::number(id));
    }

private Q_SLOTS:
    // Qt Test calls this before each data row too, so a row does not see the file or the prompts
    // of the row before it.
    void init()
    {
        QFile::remove(ConfFile());
        mPrompts.calls.clear();
    }

    void defaultsWhenValuesAreUnusable_data()
    {
        QTest::addColumn<QByteArray>("conf");
        // The null array, as opposed to an empty one, tells the test to write no file at all.
        QTest::newRow("no file") << QByteArray();
        // The length is passed explicitly because the first byte is zero: built from the bare
        // pointer, the array would end there and be empty. The 1 taken off drops the terminator
        // that sizeof counts.
        static const char corrupt[] = "\x00\x01[Setup\n==\xff\xfe\x80garbage";
        QTest::newRow("corrupt file") << QByteArray(corrupt, sizeof corrupt - 1);
        QTest::newRow("not numbers") << QByteArray(
            "[Setup]\ng_bFullscreen=yes\nAutoStart=x\nSkipForward=twenty\nSkipBackward=\n"
            "FastForward=2.5.1\nFastBackward=--\nSlowlyForward=fast\nSlowlyBackward=\nVolume="
            "loud\n");
    }
    // Unusable text must count as absent: the rows share one set of expected defaults, whether the
    // file is missing, corrupt or filled with words.
    void defaultsWhenValuesAreUnusable()
    {
        QFETCH(QByteArray, conf);
        if (!conf.isNull())
            WriteConf(conf);
        SettingsStore store(QStringLiteral("marvolin"));
        PlayerWindow window(store, mPrompts, mClock, QStringLiteral("/opt/mv"));
        QCOMPARE(window.FullScreenOnPlay(), 0);
        QCOMPARE(window.AutoStart(), 0);
        QCOMPARE(window.SkipForward(), 20);
        QCOMPARE(window.SkipBackward(), 10);
        QCOMPARE(window.FastForward(), 2);
        QCOMPARE(window.FastBackward(), 2);
        QCOMPARE(window.SlowlyForward(), 0.5f);
        QCOMPARE(window.SlowlyBackward(), 0.5f);
        QCOMPARE(window.Volume(), 100);
        QCOMPARE(window.CurrentSkin(), QString());
        // Falling back to a default is silent, so a damaged file must not greet the user with a
        // message box.
        QVERIFY(mPrompts.calls.isEmpty());
    }

    void readsStoredValues()
    {
        // The values all differ from the defaults tested above, and each forward value differs
        // from its backward one. A getter that fell back to its default or read its partner's key
        // would therefore fail.
        WriteConf("[Setup]\ng_bFullscreen=1\nAutoStart=1\nSkipForward=30\nSkipBackward=5\n"
                  "FastForward=4\nFastBackward=3\nSlowlyForward=0.25\nSlowlyBackward=0.75\n"
                  "Volume=42\nmCurrentSkin=/s/small.ini\n");
        SettingsStore store(QStringLiteral("marvolin"));
        PlayerWindow window(store, mPrompts, mClock, QStringLiteral("/opt/mv"));
        QCOMPARE(window.FullScreenOnPlay(), 1);
        QCOMPARE(window.AutoStart(), 1);
        QCOMPARE(window.SkipForward(), 30);
        QCOMPARE(window.SkipBackward(), 5);
        QCOMPARE(window.FastForward(), 4);
        QCOMPARE(window.FastBackward(), 3);
        QCOMPARE(window.SlowlyForward(), 0.25f);
        QCOMPARE(window.SlowlyBackward(), 0.75f);
        QCOMPARE(window.Volume(), 42);
        QCOMPARE(window.CurrentSkin(), QStringLiteral("/s/small.ini"));
    }

    void dialogShowsCurrentValues()
    {
        // The dialog shows the stored full-screen choice, and the rate with three digits.
        WriteConf(
            "[Setup]\ng_bFullscreen=1\nSkipForward=30\nFastBackward=3\nSlowlyForward=0.3333\n");
        SettingsStore store(QStringLiteral("marvolin"));
        PlayerWindow window(store, mPrompts, mClock, QStringLiteral("/opt/mv"));
        RunSettings(window, [](SettingsDialog* d) {
            QVERIFY(d->findChild<QCheckBox*>(QStringLiteral("check1101"))->isChecked());
            QCOMPARE(Spin(d, IDC_SKIP_FORWARD)->value(), 30);
            QCOMPARE(Spin(d, IDC_SKIP_FORWARD)->maximum(), 600);
            QCOMPARE(Spin(d, IDC_SKIP_BACKWARD)->maximum(), 600);
            QCOMPARE(Spin(d, IDC_FAST_FORWARD)->maximum(), 4);
            QCOMPARE(Spin(d, IDC_FAST_BACKWARD)->value(), 3);
            QCOMPARE(Spin(d, IDC_FAST_BACKWARD)->minimum(), 1);
            // The stored 0.3333 is cut to three decimals for display, while the file keeps its own
            // text unless OK is pressed.
            QCOMPARE(Slowly(d)->text(), QStringLiteral("0.333"));
            QCOMPARE(d->windowTitle(), QStringLiteral("Settings"));
            QVERIFY(d->findChild<QPushButton*>(QStringLiteral("button1100"))->isEnabled());
        });
        // SkipBackward was not in the file written above, and OK would add it. Its absence shows
        // that looking at the dialog and cancelling writes no settings.
        QVERIFY(!QFileInfo(ConfFile()).exists() || !ReadConf().contains("SkipBackward"));
    }

    void slowlyForwardRange_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("stored");
        // Both ends of the range belong to it: 0.1 and 0.9 are accepted, 0.05 and 0.95 are
        // refused.
        QTest::newRow("0.1") << QStringLiteral("0.1") << true << QStringLiteral("0.1");
        QTest::newRow("0.9") << QStringLiteral("0.9") << true << QStringLiteral("0.9");
        QTest::newRow("0.333") << QStringLiteral("0.333") << true << QStringLiteral("0.333");
        QTest::newRow("0.5") << QStringLiteral("0.5") << true << QStringLiteral("0.5");
        // The leading number counts and the rest is dropped, so "0.25x" is stored as 0.25. Text
        // with no leading number, such as "abc", is refused with the same warning as a number out
        // of range.
        QTest::newRow("number then text")
            << QStringLiteral("0.25x") << true << QStringLiteral("0.25");
        QTest::newRow("0.95") << QStringLiteral("0.95") << false << QString();
        QTest::newRow("0.05") << QStringLiteral("0.05") << false << QString();
        QTest::newRow("abc") << QStringLiteral("abc") << false << QString();
        QTest::newRow("empty") << QString() << false << QString();
    }
    void slowlyForwardRange()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        QFETCH(QString, stored);
        SettingsStore store(QStringLiteral("marvolin"));
        PlayerWindow window(store, mPrompts, mClock, QStringLiteral("/opt/mv"));
        bool stayedOpen = false;
        RunSettings(window, [&](SettingsDialog* d) {
            Slowly(d)->setText(typed);
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            // Has to be read inside the callback: once it returns, RunSettings closes a dialog
            // that is still open. The click runs its handlers before returning, so the answer is
            // already known here.
            stayedOpen = d->isVisible();
        });
        QCOMPARE(stayedOpen, !accepted);
        if (accepted) {
            QVERIFY(mPrompts.calls.isEmpty());
            // Compared as text, so the rate must be written in its short form. A float 0.1 widened
            // to double and printed in full would give 0.10000000149 and fail.
            QCOMPARE(SetupValues().value(QStringLiteral("SlowlyForward")), stored);
            QCOMPARE(window.SlowlyForward(), stored.toFloat());
        } else {
            // Checked first because a failed QCOMPARE leaves the test, which keeps the index 0
            // below within the list.
            QCOMPARE(mPrompts.calls.size(), 1);
            QCOMPARE(mPrompts.calls[0].text,
                     QStringLiteral("Please input Slowly forward between 0.1 to 0.9"));
            QCOMPARE(mPrompts.calls[0].caption, QStringLiteral("warning"));
            QCOMPARE(mPrompts.calls[0].flags, 0u);
            // The dialog was cancelled after the warning: nothing changed, nothing written.
            QCOMPARE(window.SlowlyForward(), 0.5f);
            // init deleted the file, so a single key found here would have been written by the
            // refused OK.
            QVERIFY(SetupValues().isEmpty());
        }
    }

    void cancelAfterWarningKeepsEverything()
    {
        WriteConf("[Setup]\nSkipForward=30\nSlowlyForward=0.25\n");
        const QByteArray before = ReadConf();
        SettingsStore store(QStringLiteral("marvolin"));
        PlayerWindow window(store, mPrompts, mClock, QStringLiteral("/opt/mv"));
        RunSettings(window, [&](SettingsDialog* d) {
            // Valid changes are made beside the bad rate. If OK applied fields one by one before
            // checking the range, the 99 or the ticked box would show up in the window or the file
            // afterwards.
            Spin(d, IDC_SKIP_FORWARD)->setValue(99);
            d->findChild<QCheckBox*>(QStringLiteral("check1101"))->setChecked(true);
            Slowly(d)->setText(QStringLiteral("0.95"));
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QVERIFY(d->isVisible());
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
            QVERIFY(!d->isVisible());
        });
        QCOMPARE(window.SkipForward(), 30);
        QCOMPARE(window.SlowlyForward(), 0.25f);
        QCOMPARE(window.FullScreenOnPlay(), 0);
        // Comparing bytes also catches a rewrite that keeps the values but changes their order or
        // adds keys. The copy was taken before the window existed, so writes made by its
        // constructor would count too.
        QCOMPARE(ReadConf(), before);
    }

    void okWritesEveryValue()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        PlayerWindow window(store, mPrompts, mClock, QStringLiteral("/opt/mv"));
        RunSettings(window, [&](SettingsDialog* d) {
            d->findChild<QCheckBox*>(QStringLiteral("check1101"))->setChecked(true);
            Spin(d, IDC_SKIP_FORWARD)->setValue(45);
            Spin(d, IDC_SKIP_BACKWARD)->setValue(15);
            Spin(d, IDC_FAST_FORWARD)->setValue(4);
            Spin(d, IDC_FAST_BACKWARD)->setValue(3);
            Slowly(d)->setText(QStringLiteral("0.333"));
            QCheckBox* autoStart = d->findChild<QCheckBox*>(QStringLiteral("check1102"));
            QVERIFY(!autoStart->isChecked());
            autoStart->setChecked(true);
            QCOMPARE(Spin(d, IDC_DVD_REGION)->value(), 0);
            QCOMPARE(Spin(d, IDC_DVD_REGION)->text(), QStringLiteral("0 (all regions)"));
            Spin(d, IDC_DVD_REGION)->setValue(2);
            d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
            QVERIFY(!d->isVisible());
        });
        // The maps must match exactly, so an extra key fails as well as a missing one. OK also
        // writes SlowlyBackward, left here at its default 0.5, but neither Volume nor
        // mCurrentSkin.
        const QMap<QString, QString> expected{
            {QStringLiteral("g_bFullscreen"), QStringLiteral("1")},
            {QStringLiteral("AutoStart"), QStringLiteral("1")},
            {QStringLiteral("DvdRegion"), QStringLiteral("2")},
            {QStringLiteral("SkipForward"), QStringLiteral("45")},
            {QStringLiteral("SkipBackward"), QStringLiteral("15")},
            {QStringLiteral("FastForward"), QStringLiteral("4")},
            {QStringLiteral("FastBackward"), QStringLiteral("3")},
            {QStringLiteral("SlowlyForward"), QStringLiteral("0.333")},
            {QStringLiteral("SlowlyBackward"), QStringLiteral("0.5")},
        };
        QCOMPARE(SetupValues(), expected);
        QCOMPARE(window.FullScreenOnPlay(), 1);
        QCOMPARE(window.SkipForward(), 45);
        QCOMPARE(window.FastBackward(), 3);

        // A later start reads back exactly what was written.
        SettingsStore again(QStringLiteral("marvolin"));
        // The first window and its store are still alive, so the values must be readable before
        // either is destroyed.
        PlayerWindow next(again, mPrompts, mClock, QStringLiteral("/opt/mv"));
        QCOMPARE(next.SlowlyForward(), 0.333f);
        QCOMPARE(next.SkipBackward(), 15);
        QCOMPARE(next.AutoStart(), 1);
        QCOMPARE(next.DvdRegion(), 2);
    }

    void associationsButtonRunsTheDialog()
    {
        SettingsStore store(QStringLiteral("marvolin"));
        PlayerWindow window(store, mPrompts, mClock, QStringLiteral("/opt/mv"));
        int runs = 0;
        // The counter replaces the real associations dialog, which lets the click return at once
        // and shows that the handler ran exactly once.
        window.SetAssociationsHandler([&] { ++runs; });
        RunSettings(window, [&](SettingsDialog* d) {
            d->findChild<QPushButton*>(QStringLiteral("button1100"))->click();
            QVERIFY(d->isVisible());
        });
        QCOMPARE(runs, 1);
    }
};

// The generated moc code has to be included after the class, because a Q_OBJECT class defined in a
// source file is not visible to other translation units.
MARVOLIN_TEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
