#include "RuntimeTestApp.h"

#include "runtime/DesktopResponder.h"
#include "runtime/Screen.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QWidget>
#include <QTest>
#include <QScrollBar>
#include <QTextDocument>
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
        if (QString(b->text()).remove(QLatin1Char('&')) == text)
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

// More choices than the smallest screen holds: they scroll within it, each still a fingertip
// tall, and one far down is reached and taken.
TEST(DesktopResponderTest, ManyChoicesScrollWithinTheScreenEachAFingertipTall)
{
    runtimeTestApp();
    const QSize before = ivu::Screen::size();
    ivu::Screen::setSize({ 240, 320 });
    QStringList choices;
    for (int i = 1; i <= 20; ++i)
        choices << QStringLiteral("Source %1").arg(i);
    int chosen = ivu::Responder::CANCEL;
    const std::unique_ptr<QDialog> d =
        ivu::DesktopResponder::chooseDialog(nullptr, QStringLiteral("Online map"), QString(), choices, chosen);
    d->show();
    EXPECT_LE(d->width(), 240);
    EXPECT_LE(d->height(), 320);
    auto* scroll = d->findChild<QScrollArea*>(QStringLiteral("choices"));
    ASSERT_NE(scroll, nullptr);
    QPushButton* last = buttonNamed(*d, QStringLiteral("Source 20"));
    ASSERT_NE(last, nullptr);
    for (QPushButton* b : d->findChildren<QPushButton*>())
        EXPECT_GE(b->height(), ivu::Screen::touchTargetPixels()) << b->text().toStdString();
    scroll->ensureWidgetVisible(last);
    QTest::mouseClick(last, Qt::LeftButton);
    EXPECT_EQ(chosen, 19);
    ivu::Screen::setSize(before);
}

// A failure that names a long file and its reason, on the smallest screen: the box wraps it
// (the path too) within the screen and the program's window, over that window, with every
// word readable and the buttons a fingertip tall; each button gives its answer.
TEST(DesktopResponderTest, MessageBoxesWrapToTheWindowAndOpenOverIt)
{
    runtimeTestApp();
    const QSize before = ivu::Screen::size();
    ivu::Screen::setSize({ 240, 320 });
    QWidget window;
    window.setGeometry(300, 200, 240, 320);
    window.show();
    const QString text = QStringLiteral("/home/walker/Documents/RoamTrace/maps/valley-of-the-three-lakes-2026.png: "
                                        "cannot read: the file holds no image data that can be decoded");
    struct Case {
        ivu::Responder::Buttons buttons;
        const char* press; // a button's text, or a key
        int answer;
    };
    for (const Case c : { Case{ ivu::Responder::Buttons::Ok, "Return", ivu::Responder::OK },
             Case{ ivu::Responder::Buttons::OkCancel, "Cancel", ivu::Responder::CANCEL },
             Case{ ivu::Responder::Buttons::YesNo, "No", ivu::Responder::NO },
             Case{ ivu::Responder::Buttons::YesNo, "Escape", ivu::Responder::CANCEL } }) {
        onDialog([&](QDialog& d) {
            EXPECT_LE(d.width(), 240) << c.press;
            EXPECT_LE(d.height(), 320) << c.press;
            const QRect w = window.frameGeometry();
            const QRect r = d.geometry(); // its frame is drawn by the window system
            EXPECT_TRUE(w.contains(r)) << c.press << " over the window: " << r.x() << "," << r.y() << " " << r.width()
                                       << "x" << r.height() << " in " << w.x() << "," << w.y() << " " << w.width()
                                       << "x" << w.height();
            auto* body = d.findChild<QPlainTextEdit*>();
            ASSERT_NE(body, nullptr);
            EXPECT_EQ(body->toPlainText(), text);
            EXPECT_FALSE(body->verticalScrollBar()->isVisible()) << "every line shown";
            EXPECT_LE(body->document()->size().width(), body->viewport()->width() + 1) << "nothing cut at the right";
            for (QPushButton* b : d.findChildren<QPushButton*>())
                EXPECT_GE(b->height(), ivu::Screen::touchTargetPixels()) << b->text().toStdString();
            const QString press = QString::fromLatin1(c.press);
            if (press == QStringLiteral("Return"))
                QTest::keyClick(&d, Qt::Key_Return);
            else if (press == QStringLiteral("Escape"))
                QTest::keyClick(&d, Qt::Key_Escape);
            else
                QTest::mouseClick(buttonNamed(d, press), Qt::LeftButton);
        });
        ivu::DesktopResponder responder;
        EXPECT_EQ(responder.messageBox(&window, QStringLiteral("Convert"), text, c.buttons), c.answer) << c.press;
    }
    ivu::Screen::setSize(before);
}

} // namespace
