#pragma once

#include "roamtrace/MainApplication.h"
#include "roamtrace/ui/DeferredMenuAction.h"
#include "roamtrace/ui/PullDownForKey.h"
#include "roamtrace/ui/RoamTraceAppForm.h"
#include "roamtrace/gpsutils/receiver/SerialPortOptions.h"
#include "runtime/DesktopResponder.h"
#include "runtime/Form.h"
#include "runtime/ProgramDirectory.h"
#include "runtime/Responder.h"
#include "runtime/Screen.h"
#include "tests/support/ScratchDir.h"

#include <QAction>
#include <QDialog>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <deque>
#include <functional>
#include <gtest/gtest.h>

// One QApplication for the whole test program, on the offscreen platform.
inline QApplication& appTestApp()
{
    static int argc = 1;
    static char name[] = "test_app";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// Answers the modal questions instead of a user and remembers what was asked.
class ScriptedResponder : public ivu::Responder {
public:
    struct Box {
        QString title;
        QString text;
        QSize size; // of the box as the desktop shows it
    };

    int messageBox(QWidget* parent, const QString& title, const QString& text, Buttons buttons) override
    {
        // The box a user would see is made as the desktop makes it, and must fit the screen.
        int unused = CANCEL;
        const std::unique_ptr<QDialog> box = ivu::DesktopResponder::messageDialog(parent, title, text, buttons, unused);
        const QSize screen = ivu::Screen::size();
        EXPECT_LE(box->width(), screen.width()) << "box \"" << title.toStdString() << "\" is wider than the screen";
        EXPECT_LE(box->height(), screen.height()) << "box \"" << title.toStdString() << "\" is taller than the screen";
        boxes.push_back({ title, text, box->size() });
        if (!boxAnswers.empty()) {
            const int answer = boxAnswers.front();
            boxAnswers.pop_front();
            return answer;
        }
        return boxAnswer;
    }
    std::optional<QString> chooseFile(QWidget*, FileMode mode, const QString& start, bool) override
    {
        chooserModes.push_back(mode);
        chooserStarts.push_back(start);
        if (files.empty())
            return std::nullopt;
        const QString f = files.front();
        files.pop_front();
        if (f.isEmpty())
            return std::nullopt;
        if (f == ENTER)
            return start; // Enter takes the name the chooser starts with
        return f;
    }
    std::optional<QString> chooseFileOfKind(
        QWidget* parent, FileMode mode, const QString& start, const QStringList& filters) override
    {
        chooserFilters.push_back(filters);
        return chooseFile(parent, mode, start, false);
    }
    // Answers with the next of choices (CANCEL when none is left).
    int choose(QWidget* parent, const QString& title, const QString& text, const QStringList& offered) override
    {
        // Made as the desktop makes it, and it must fit the screen as a message box must.
        int unused = CANCEL;
        const std::unique_ptr<QDialog> box = ivu::DesktopResponder::chooseDialog(parent, title, text, offered, unused);
        const QSize screen = ivu::Screen::size();
        EXPECT_LE(box->width(), screen.width()) << "choice \"" << title.toStdString() << "\" is wider than the screen";
        EXPECT_LE(box->height(), screen.height())
            << "choice \"" << title.toStdString() << "\" is taller than the screen";
        chooseBoxes.push_back({ title, text, box->size() });
        chooseOffers.push_back(offered);
        if (choices.empty())
            return CANCEL;
        const int c = choices.front();
        choices.pop_front();
        return c;
    }
    // Answers with the next of texts (nothing when none is left: cancelled).
    std::optional<QString> askText(
        QWidget* parent, const QString& title, const QString& label, const QString& start) override
    {
        std::optional<QString> unused;
        const std::unique_ptr<QDialog> box = ivu::DesktopResponder::textDialog(parent, title, label, start, unused);
        const QSize screen = ivu::Screen::size();
        EXPECT_LE(box->width(), screen.width()) << "line \"" << title.toStdString() << "\" is wider than the screen";
        EXPECT_LE(box->height(), screen.height()) << "line \"" << title.toStdString() << "\" is taller than the screen";
        textStarts.push_back(start);
        if (texts.empty())
            return std::nullopt;
        const std::optional<QString> t = texts.front();
        texts.pop_front();
        return t;
    }
    bool editPortOptions(QWidget*, roamtrace::gpsutils::SerialPortOptions& options) override
    {
        if (!portEdit)
            return false;
        portEdit(options);
        return true;
    }

    static inline const QString ENTER = QStringLiteral("\n");

    std::deque<int> choices;
    std::vector<Box> chooseBoxes;
    std::vector<QStringList> chooseOffers;
    int boxAnswer = OK;
    std::deque<int> boxAnswers; // answers in turn; boxAnswer once they are used up
    std::vector<Box> boxes;
    std::deque<QString> files; // an empty answer cancels; ENTER accepts the start
    std::deque<std::optional<QString>> texts; // typed lines in turn; nothing cancels
    std::vector<QString> textStarts; // what each line offered first
    std::vector<FileMode> chooserModes;
    std::vector<QString> chooserStarts;
    std::vector<QStringList> chooserFilters; // of the choosers that offered kinds of file
    std::function<void(roamtrace::gpsutils::SerialPortOptions&)> portEdit;
};

// A program directory of its own, a scripted responder and the default screen for each test.
class AppTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        appTestApp();
        ivu::ProgramDirectory::setPath(home.path());
        ivu::Screen::setSize({ 480, 640 });
        ivu::Responder::install(&responder);
    }
    void TearDown() override
    {
        ivu::Form::setShowHook({});
        ivu::Responder::install(nullptr);
    }

    QString settingsPath() const { return home.filePath(QStringLiteral("roamtrace.ini")); }
    void writeSettings(const QByteArray& content)
    {
        QFile f(settingsPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray readSettings() const
    {
        QFile f(settingsPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Runs the application; a watchdog ends it should a test leave a panel open.
    void runApp(roamtrace::MainApplication& app)
    {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&app] {
            ADD_FAILURE() << "a panel stayed open";
            app.terminate();
        });
        watchdog.start(30000);
        EXPECT_TRUE(app.run()) << "the run ended in a failure (said on stderr)";
    }

    // The program directory, a scratch folder of the test's own.
    struct ProgramHome {
        roamtrace::test::ScratchDir dir{ "program" };
        QString path() const { return roamtrace::test::qPath(dir); }
        QString filePath(const QString& name) const { return roamtrace::test::qPath(dir, name); }
    };
    ProgramHome home;
    ScriptedResponder responder;
};

// Works a pull-down as a user: the action key opens its menu, a click on the item chooses it.
inline void chooseMenuItem(roamtrace::PullDownForKey* pd, int actionKey, const QString& code)
{
    QTest::keyRelease(pd, static_cast<Qt::Key>(actionKey));
    QMenu* menu = pd->menu();
    ASSERT_TRUE(menu->isVisible()) << "menu did not open";
    for (QAction* a : menu->actions()) {
        if (roamtrace::RoamTraceAppForm::actionCode(a) == code) {
            const QPoint at = menu->actionGeometry(a).center();
            QTest::mouseMove(menu, at);
            QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            return;
        }
    }
    FAIL() << "no menu item " << code.toStdString();
}

// Waits until every chosen menu action has run to its end (through the dialogs it shows and the
// work it waits for): the mark that a choice was handled whole. The limit is generous for a
// loaded machine; the wait ends as soon as the actions have run.
[[nodiscard]] inline bool menuActionsDone(int timeoutMs = 30000)
{
    return QTest::qWaitFor([] { return roamtrace::DeferredMenuAction::pending() == 0; }, timeoutMs);
}
