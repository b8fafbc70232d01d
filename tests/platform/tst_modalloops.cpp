#include "platform/ModalLoops.h"
#include "support/TestMain.h"

#include <QCoreApplication>
#include <QTimer>

class TestModalLoops : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Work asked for while a loop runs waits for it; work asked for after the loop has closed
    // but before the waiting work has run (a posted event delivered first) goes after it, in
    // the order asked. (A play-list entry chosen during a slow open was opened, then closed by
    // the cancelled open's clean-up that ran after it.)
    void workRunsInTheOrderAsked()
    {
        QObject context;
        QStringList done;
        {
            const ModalLoops::Scope scope;
            QVERIFY(ModalLoops::Open());
            ModalLoops::WhenClosed(&context, [&] { done << QStringLiteral("asked in the loop"); });
            // Posted now, delivered only after the loop has closed.
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    ModalLoops::WhenClosed(&context,
                                           [&] { done << QStringLiteral("asked after it"); });
                },
                Qt::QueuedConnection);
            QVERIFY(done.isEmpty());
        }
        QVERIFY(!ModalLoops::Open());
        QTRY_COMPARE(done, (QStringList{QStringLiteral("asked in the loop"),
                                        QStringLiteral("asked after it")}));
        // With nothing waiting, work runs at once.
        ModalLoops::WhenClosed(&context, [&] { done << QStringLiteral("at once"); });
        QCOMPARE(done.size(), 3);
        QCOMPARE(done.constLast(), QStringLiteral("at once"));
    }
};

MARVOLIN_TEST_MAIN(TestModalLoops)
#include "tst_modalloops.moc"
