// The panel frame on its own: a panel built on RoamTraceAppForm with a stand-in host, driven by
// keys as a user would.
#include "roamtrace/ui/ActionKeySensitiveButton.h"
#include "roamtrace/ui/DeferredMenuAction.h"
#include "roamtrace/ui/PanelHost.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "roamtrace/ui/RoamTraceAppForm.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"
#include "runtime/KeyCodes.h"
#include "runtime/Responder.h"
#include "runtime/Screen.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using namespace roamtrace;

QApplication& uiApp()
{
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

class StubHost : public PanelHost {
public:
    QIcon appIcon() const override { return {}; }
    QString versionText() const override { return QStringLiteral("test"); }
    void setNextPanel(int panel) override { next = panel; }
    Choices choices() const override { return {}; }
    const roamtrace::gpsutils::UnitSystem& units() const override { return roamtrace::gpsutils::UnitSystem::metric(); }
    const roamtrace::gpsutils::CoordinateFormat& coordinateFormat() const override { return myFormat; }
    roamtrace::gpsutils::CoordinateFormat myFormat;
    Choices defaultChoices() const override { return {}; }
    std::shared_ptr<gpsutils::SerialPortOptions> portOptions() override { return nullptr; }
    gpsutils::PositionTracer* tracer() override { return nullptr; }
    gpsutils::SerialGPSConnection* connection() override { return nullptr; }
    gpsutils::SerialPortOptions defaultPortOptions() const override { return {}; }
    QString gpsStatusText(gpsutils::GpsStatus) const override { return {}; }
    std::optional<QString> lastWaypoints() const override { return std::nullopt; }
    void setLastWaypoints(const std::optional<QString>&) override { }
    std::optional<QString> onlineMap() const override { return std::nullopt; }
    void setOnlineMap(const QString&) override { }
    bool writeSettings() override { return true; }
    QString settingsFileName() const override { return QStringLiteral("test.ini"); }

    int next = -2;
};

class BoxRecorder : public ivu::Responder {
public:
    int messageBox(QWidget*, const QString& title, const QString& text, Buttons) override
    {
        boxes.push_back(title + QLatin1String(": ") + text);
        return OK;
    }
    std::optional<QString> chooseFile(QWidget*, FileMode, const QString&, bool) override { return std::nullopt; }
    bool editPortOptions(QWidget*, gpsutils::SerialPortOptions&) override { return false; }

    std::vector<QString> boxes;
};

// Left: a plain button; right: a pull-down with a Go-to menu; an input in the rows.
class TestPanel : public RoamTraceAppForm {
public:
    explicit TestPanel(PanelHost& host) : RoamTraceAppForm(host)
    {
        setWindowTitle(QStringLiteral("Test panel"));
        left = new ActionKeySensitiveButton(QStringLiteral("Left"), this);
        right = new PullDownForKey(QStringLiteral("GO TO"), makeGotoMenu(QStringLiteral("GO TO"), "DX", this), this);
        connect(right, &PullDownForKey::itemSelected, this, &TestPanel::menuItemSelected);
        myDispatcher.setLeftAndRight(left, right);
        input = new QLineEdit(this);
        rows()->addWidget(input);
        QObject::connect(left, &QPushButton::clicked, [this] { ++leftClicks; });
        roamTraceAppFormSetup(left, right, nullptr);
    }

    void executeAction(const QString& code) override
    {
        if (code == QLatin1String("T"))
            throw std::runtime_error("the map file is gone");
        executePanelSwitch(code);
    }

    QVBoxLayout* panelRows() const { return rows(); }

    ActionKeySensitiveButton* left;
    PullDownForKey* right;
    QLineEdit* input;
    int leftClicks = 0;
};

class PanelFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ivu::Responder::install(&responder);
        panel.show();
    }
    void TearDown() override { ivu::Responder::install(nullptr); }

    QApplication& app = uiApp();
    bool screenSet = (ivu::Screen::setSize({ 480, 640 }), true);
    StubHost host;
    BoxRecorder responder;
    TestPanel panel{ host };
};

TEST_F(PanelFrameTest, ActionKeysWorkTheBottomControlsFromEveryControl)
{
    // Controls built with the panel, and controls added afterwards: directly, nested in a
    // group added afterwards, and put into that group after it joined the panel.
    auto* lateInput = new QLineEdit;
    panel.panelRows()->addWidget(lateInput);
    auto* group = new QWidget;
    auto* groupRows = new QVBoxLayout(group);
    auto* nestedBefore = new QCheckBox(QStringLiteral("before"));
    groupRows->addWidget(nestedBefore);
    panel.panelRows()->addWidget(group);
    auto* nestedAfter = new QCheckBox(QStringLiteral("after"), group);
    groupRows->addWidget(nestedAfter);

    for (QWidget* w : std::vector<QWidget*>{ panel.input, lateInput, nestedBefore, nestedAfter, panel.right }) {
        const int before = panel.leftClicks;
        QTest::keyPress(w, Qt::Key_F1);
        QTest::keyRelease(w, Qt::Key_F1);
        EXPECT_EQ(panel.leftClicks, before + 1) << w->metaObject()->className();
    }
    // A typed letter is not an action key, even where the device shares its code.
    QTest::keyClick(lateInput, Qt::Key_P);
    EXPECT_EQ(lateInput->text(), QStringLiteral("p"));

    // The right key opens the pull-down's menu from an input and closes it from the open menu.
    QTest::keyRelease(nestedAfter, Qt::Key_F2);
    ASSERT_TRUE(panel.right->isMenuOpen());
    QTest::keyRelease(panel.right->menu(), Qt::Key_F2);
    EXPECT_FALSE(panel.right->isMenuOpen());
}

TEST_F(PanelFrameTest, AControlTakenOutOfThePanelNoLongerWorksItsKeys)
{
    QWidget elsewhere;
    panel.input->setParent(&elsewhere);
    QTest::keyRelease(panel.input, Qt::Key_F1);
    EXPECT_EQ(panel.leftClicks, 0);
}

TEST_F(PanelFrameTest, AMenuItemNamesTheNextPanelThroughTheHost)
{
    QTest::keyRelease(panel.input, Qt::Key_F2);
    QMenu* menu = panel.right->menu();
    ASSERT_TRUE(menu->isVisible());
    for (QAction* a : menu->actions()) {
        if (RoamTraceAppForm::actionCode(a) == QLatin1String("D"))
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
    }
    QTRY_COMPARE(host.next, PanelHost::ACTIVEDISTANCE);
    EXPECT_FALSE(panel.isVisible());
}

// Tests wait for no posted action to be pending: one is until it has run, or until its panel
// is gone without running it (a count left behind would stall every later wait).
TEST_F(PanelFrameTest, APostedActionIsPendingUntilItHasRunOrItsPanelIsGone)
{
    const int before = DeferredMenuAction::pending();
    DeferredMenuAction(panel, QStringLiteral("D")).post();
    EXPECT_EQ(DeferredMenuAction::pending(), before + 1);
    EXPECT_EQ(host.next, -2) << "run before the event loop";
    QCoreApplication::processEvents();
    EXPECT_EQ(host.next, PanelHost::ACTIVEDISTANCE);
    EXPECT_EQ(DeferredMenuAction::pending(), before);

    auto gone = std::make_unique<TestPanel>(host);
    DeferredMenuAction(*gone, QStringLiteral("D")).post();
    EXPECT_EQ(DeferredMenuAction::pending(), before + 1);
    gone.reset();
    EXPECT_EQ(DeferredMenuAction::pending(), before);
}

TEST_F(PanelFrameTest, AFailingActionIsToldOnStderrAndOnScreen)
{
    testing::internal::CaptureStderr();
    DeferredMenuAction(panel, QStringLiteral("T")).run();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Test panel"), std::string::npos) << err;
    EXPECT_NE(err.find("\"T\""), std::string::npos) << err;
    EXPECT_NE(err.find("the map file is gone"), std::string::npos) << err;
    ASSERT_EQ(responder.boxes.size(), 1u);
    EXPECT_TRUE(responder.boxes[0].startsWith(QLatin1String("Error: ")));
    EXPECT_TRUE(responder.boxes[0].contains(QLatin1String("the map file is gone")));
    EXPECT_TRUE(panel.isVisible()); // the panel stays usable
}

} // namespace
