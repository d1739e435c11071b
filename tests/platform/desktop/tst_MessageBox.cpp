// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/MessageBox.h"
#include "platform/desktop/Signals.h"

#include <QApplication>
#include <QMessageBox>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <unistd.h>

using platform::MessageBox;

namespace {

// What the code under `action` wrote on standard error.
template <typename F> QByteArray standardError(F&& action) {
    QTemporaryFile file;
    if (!file.open())
        return "(no temporary file)";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(file.handle(), 2);
    action();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    file.seek(0);
    return file.readAll();
}

} // namespace

// The boxes of a program that the session ends: nobody may be there to answer them.
class TestMessageBox : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // One process, one signal: the end by a signal cannot be taken back.
    void afterATerminationSignalBoxesDoNotWaitAndSayItOnStandardError() {
        platform::quitOnTerminationSignals();
        QVERIFY(!platform::endingBySignal());

        // A box that is up when the signal comes closes, and what it said is told.
        platform::ScreenMessageBoxes boxes;
        QTimer::singleShot(200, [] { ::raise(SIGTERM); });
        MessageBox::Answer answer = MessageBox::Answer::Closed;
        const QByteArray closed = standardError([&] {
            answer = boxes.show(QStringLiteral("Open when it came."), MessageBox::Icon::Error, MessageBox::Ok,
                                MessageBox::Ok, MessageBox::Ok);
        });
        // The orderly end is the test's to make: no signal of its own after 10 seconds.
        ::alarm(0);
        QVERIFY(platform::endingBySignal());
        QCOMPARE(answer, MessageBox::Answer::Ok);
        QCOMPARE(closed, QByteArray("konnarit: Error: Open when it came.\n"));

        // A box shown from now on is not put on screen at all.
        const QByteArray told = standardError([&] { boxes.error(QStringLiteral("Cannot create file \"x\".")); });
        QCOMPARE(told, QByteArray("konnarit: Error: Cannot create file \"x\".\n"));
        QVERIFY(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().cbegin(), QApplication::topLevelWidgets().cend(),
                             [](QWidget* w) { return qobject_cast<QMessageBox*>(w) && w->isVisible(); }));
        QCOMPARE(boxes.unanswered(), (QStringList{"Open when it came.", "Cannot create file \"x\"."}));
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_MessageBox.moc"
