#include "RuntimeTestApp.h"

#include "runtime/DesktopResponder.h"
#include "runtime/Screen.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace {

// Acts on the next modal dialog once it is on screen.
void onDialog(std::function<void(QDialog&)> act)
{
    QTimer::singleShot(50, [act] {
        auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!d) {
            ADD_FAILURE() << "no dialog came up";
            return;
        }
        act(*d);
    });
}

QPushButton* buttonNamed(QDialog& d, const QString& text)
{
    for (QPushButton* b : d.findChildren<QPushButton*>()) {
        if (b->text() == text)
            return b;
    }
    return nullptr;
}

// The Move / Edit / Delete question on the smallest screen: stacked buttons a fingertip
// tall, all on screen; Enter takes the first, CANCEL and closing give CANCEL.
TEST(DesktopResponderTest, ChooseStacksTheChoicesAndEnterTakesTheFirst)
{
    runtimeTestApp();
    const QSize before = ivu::Screen::size();
    ivu::Screen::setSize({ 240, 320 });
    ivu::DesktopResponder responder;
    const QStringList choices{ QStringLiteral("Move"), QStringLiteral("Edit"), QStringLiteral("Delete") };

    onDialog([](QDialog& d) {
        EXPECT_LE(d.width(), 240);
        EXPECT_LE(d.height(), 320);
        int lastY = -1;
        for (const char* name : { "Move", "Edit", "Delete", "CANCEL" }) {
            QPushButton* b = buttonNamed(d, QString::fromLatin1(name));
            ASSERT_NE(b, nullptr) << name;
            EXPECT_GE(b->height(), ivu::Screen::touchTargetPixels()) << name;
            EXPECT_GT(b->y(), lastY) << name << " stacked below the one before";
            lastY = b->y();
        }
        QTest::keyClick(&d, Qt::Key_Return);
    });
    EXPECT_EQ(responder.choose(nullptr, QStringLiteral("Point 2"), QStringLiteral("x=1,y=2"), choices), 0);

    onDialog([](QDialog& d) { QTest::mouseClick(buttonNamed(d, QStringLiteral("Delete")), Qt::LeftButton); });
    EXPECT_EQ(responder.choose(nullptr, QStringLiteral("Point 2"), QString(), choices), 2);

    onDialog([](QDialog& d) { QTest::mouseClick(buttonNamed(d, QStringLiteral("CANCEL")), Qt::LeftButton); });
    EXPECT_EQ(responder.choose(nullptr, QStringLiteral("Point 2"), QString(), choices), ivu::Responder::CANCEL);

    onDialog([](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); });
    EXPECT_EQ(responder.choose(nullptr, QStringLiteral("Point 2"), QString(), choices), ivu::Responder::CANCEL);
    ivu::Screen::setSize(before);
}

} // namespace
