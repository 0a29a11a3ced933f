#include "RuntimeTestApp.h"

#include "runtime/KeyCodes.h"

#include <QKeyEvent>
#include <QThread>
#include <gtest/gtest.h>

namespace {

TEST(KeyCodesTest, MapsDeviceKeysAndNothingElse)
{
    struct Row {
        int qtKey;
        int code;
    };
    const Row rows[] = {
        { Qt::Key_F1, 112 },
        { Qt::Key_Context1, 112 },
        { Qt::Key_F2, 113 },
        { Qt::Key_Context2, 113 },
        { Qt::Key_Up, 75004 },
        { Qt::Key_Down, 75005 },
        { Qt::Key_Left, 75006 },
        { Qt::Key_Right, 75007 },
        { Qt::Key_Return, 75009 },
        { Qt::Key_Enter, 75009 },
        { Qt::Key_Select, 75009 },
        { Qt::Key_Menu, 75010 },
        { Qt::Key_Backspace, 75011 },
        { Qt::Key_Escape, 75012 },
        { Qt::Key_Delete, 75013 },
        { Qt::Key_Home, 75002 },
        { Qt::Key_End, 75003 },
        // Letters p and q share the action keys' numbers on the device: they must stay letters.
        { Qt::Key_P, 0 },
        { Qt::Key_Q, 0 },
        { 'p', 0 },
        { 'q', 0 },
        { Qt::Key_F3, 0 },
    };
    for (const Row& row : rows)
        EXPECT_EQ(ivu::KeyCodes::fromQtKey(row.qtKey), row.code) << "Qt key " << row.qtKey;
}

TEST(KeyCodesTest, TellsPressFromReleaseAndTypedLettersFromActionKeys)
{
    runtimeTestApp(); // owns the keyboard device the events name
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
    const QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier, QString(), true);
    const QKeyEvent letter(QEvent::KeyRelease, Qt::Key_P, Qt::NoModifier, QStringLiteral("p"));
    EXPECT_TRUE(ivu::KeyCodes::fromQt(release).isRelease());
    EXPECT_EQ(ivu::KeyCodes::fromQt(release).key, 112);
    EXPECT_FALSE(ivu::KeyCodes::fromQt(press).isRelease());
    EXPECT_EQ(ivu::KeyCodes::fromQt(press).key, 113);
    EXPECT_FALSE(ivu::KeyCodes::fromQt(repeat).isRelease()); // auto-repeat is not a release
    EXPECT_EQ(ivu::KeyCodes::fromQt(letter).key, 0);
}

TEST(KeyCodesTest, EventsCarryTheMonotonicTimeTheyWereRead)
{
    runtimeTestApp(); // owns the keyboard device the events name
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    const std::int64_t before = ivu::KeyCodes::now();
    const ivu::KeyEvent first = ivu::KeyCodes::fromQt(press);
    QThread::msleep(30);
    const ivu::KeyEvent second = ivu::KeyCodes::fromQt(press);
    EXPECT_GE(first.time, before);
    // A held key is timed by the difference: the wait must show, at least in full.
    EXPECT_GE(second.time - first.time, 30);
    EXPECT_LE(second.time, ivu::KeyCodes::now());
}

TEST(KeyCodesTest, OnlyTheTwoActionKeysAreActionKeys)
{
    EXPECT_TRUE(ivu::KeyCodes::isActionKey(ivu::KeyCodes::LEFT_ACTION));
    EXPECT_TRUE(ivu::KeyCodes::isActionKey(ivu::KeyCodes::RIGHT_ACTION));
    for (int other : { 0, ivu::KeyCodes::ENTER, ivu::KeyCodes::MENU, ivu::KeyCodes::UP })
        EXPECT_FALSE(ivu::KeyCodes::isActionKey(other)) << other;
}

} // namespace
