// Two starts of keylume as two claims of one instance name: the second finds
// the first, which brings its window back.
#include "app/SingleInstance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

namespace {

TEST(SingleInstance, ASecondStartAsksTheFirstToRaise) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString name = QStringLiteral("keylume-test-instance");
    int raised = 0;
    SingleInstance first(name, folder.path());
    ASSERT_TRUE(first.Claim([&] { ++raised; }));

    SingleInstance second(name, folder.path());
    EXPECT_FALSE(second.Claim([] {}));
    ASSERT_TRUE(second.AskRunningToRaise());
    const QDeadlineTimer deadline(10000);
    while (raised == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(raised, 1);

    SingleInstance other(QStringLiteral("keylume-test-other"), folder.path());
    EXPECT_TRUE(other.Claim([] {})) << "another name is another program";
    EXPECT_FALSE(SingleInstance(QStringLiteral("keylume-test-nobody"), folder.path()).AskRunningToRaise(200));
}

}  // namespace
