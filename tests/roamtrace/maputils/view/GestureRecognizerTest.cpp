#include "roamtrace/maputils/view/GestureListener.h"
#include "roamtrace/maputils/view/GestureRecognizer.h"
#include "roamtrace/maputils/view/ManualGestureClock.h"
#include "runtime/KeyCodes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ivu::KeyCodes;
using roamtrace::maputils::GestureListener;
using roamtrace::maputils::GestureRecognizer;
using roamtrace::maputils::ManualGestureClock;

// Writes every gesture with the clock's time (ms after the start of the case).
class Recorder : public GestureListener {
public:
    explicit Recorder(const ManualGestureClock& clock) : myClock(clock), myStart(clock.now()) { }

    void directionPressed(int key) override { add("dir " + std::to_string(key)); }
    void directionReleased() override { add("dirup"); }
    void enterShortPress() override { add("short"); }
    void enterDoublePress() override { add("double"); }
    void enterLongPress() override { add("long"); }
    void actionKeyReleased(const ivu::KeyEvent& ev) override { add("action " + std::to_string(ev.key)); }
    void penDragged(int dx, int dy) override { add("drag " + std::to_string(dx) + "," + std::to_string(dy)); }
    void penDragReleased() override { add("dragup"); }
    void penClicked(QPoint p) override { add("click " + pt(p)); }
    void penHeld(QPoint p) override { add("held " + pt(p)); }

    std::vector<std::string> log;

private:
    static std::string pt(QPoint p) { return std::to_string(p.x()) + "," + std::to_string(p.y()); }
    void add(const std::string& what) { log.push_back(what + " @" + std::to_string(myClock.now() - myStart)); }

    const ManualGestureClock& myClock;
    qint64 myStart;
};

// One step of a user's input: a key press or release (repeat marks a held key's repeats), the
// pen down, moved or up at a point, the right button, or time passing.
struct Step {
    enum Kind { KeyDown, KeyUp, KeyRepeatDown, KeyRepeatUp, PenDown, PenMove, PenUp, RightDown, Wait } kind;
    int a = 0;
    int b = 0;
};

Step down(int key)
{
    return { Step::KeyDown, key };
}
Step up(int key)
{
    return { Step::KeyUp, key };
}
Step repeat(int key)
{
    return { Step::KeyRepeatDown, key };
}
Step repeatUp(int key)
{
    return { Step::KeyRepeatUp, key };
}
Step pen(int x, int y)
{
    return { Step::PenDown, x, y };
}
Step move(int x, int y)
{
    return { Step::PenMove, x, y };
}
Step lift(int x, int y)
{
    return { Step::PenUp, x, y };
}
Step right(int x, int y)
{
    return { Step::RightDown, x, y };
}
Step wait(int ms)
{
    return { Step::Wait, ms };
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> expected;
};

constexpr int ENTER = KeyCodes::ENTER;
constexpr int SPACE = GestureRecognizer::SPACE;

std::vector<std::string> run(const std::vector<Step>& steps)
{
    ManualGestureClock clock;
    Recorder rec(clock);
    GestureRecognizer gestures(rec, clock);
    for (const Step& s : steps) {
        switch (s.kind) {
        case Step::KeyDown:
        case Step::KeyRepeatDown:
            gestures.keyEvent({ ivu::KeyEvent::KEY_PRESS, s.a }, s.kind == Step::KeyRepeatDown);
            break;
        case Step::KeyUp:
        case Step::KeyRepeatUp:
            gestures.keyEvent({ ivu::KeyEvent::KEY_RELEASE, s.a }, s.kind == Step::KeyRepeatUp);
            break;
        case Step::PenDown:
            gestures.penPressed({ s.a, s.b });
            break;
        case Step::PenMove:
            gestures.penMoved({ s.a, s.b });
            break;
        case Step::PenUp:
            gestures.penReleased({ s.a, s.b });
            break;
        case Step::RightDown:
            gestures.secondaryPressed({ s.a, s.b });
            break;
        case Step::Wait:
            clock.advance(s.a);
            break;
        }
    }
    clock.advance(5000); // let every timer run out
    return rec.log;
}

TEST(GestureRecognizerTest, TimingRules)
{
    const Case cases[] = {
        // Pen
        { "tap of 100 ms clicks at the release point", { pen(10, 20), wait(100), lift(11, 20) },
            { "click 11,20 @100" } },
        { "tap of 499 ms still clicks", { pen(10, 20), wait(499), lift(10, 20) }, { "click 10,20 @499" } },
        { "tap of 500 ms does nothing", { pen(10, 20), wait(500), lift(10, 20) }, {} },
        { "tap of 699 ms does nothing", { pen(10, 20), wait(699), lift(10, 20) }, {} },
        { "one pixel is a drag, rebuilt at the release, no click",
            { pen(10, 20), move(11, 20), wait(50), lift(11, 20) }, { "drag 1,0 @0", "dragup @50" } },
        { "a move to the same point is no drag", { pen(10, 20), move(10, 20), wait(50), lift(10, 20) },
            { "click 10,20 @50" } },
        { "held 700 ms without moving: one hold, no click at the release", { pen(10, 20), wait(1500), lift(10, 20) },
            { "held 10,20 @700" } },
        { "a drag after a hold makes the release a drag release",
            { pen(10, 20), wait(800), move(15, 25), lift(15, 25) },
            { "held 10,20 @700", "drag 5,5 @800", "dragup @800" } },
        { "a pen that moves is not held", { pen(10, 20), wait(600), move(12, 20), wait(600), lift(12, 20) },
            { "drag 2,0 @600", "dragup @1200" } },
        { "right button holds at once", { right(30, 40) }, { "held 30,40 @0" } },
        // Enter
        { "short press decided by the timer, 500 ms after the press", { down(ENTER), wait(100), up(ENTER) },
            { "short @500" } },
        { "two presses within 500 ms: double",
            { down(ENTER), wait(50), up(ENTER), wait(100), down(ENTER), wait(50), up(ENTER) }, { "double @500" } },
        { "three presses: long",
            { down(ENTER), up(ENTER), wait(100), down(ENTER), up(ENTER), wait(100), down(ENTER), up(ENTER) },
            { "long @500" } },
        { "held 700 ms: the timer waits, the release decides", { down(ENTER), wait(700), up(ENTER) }, { "long @700" } },
        { "held past the window with desktop key repeats: one long press",
            { down(ENTER), wait(550), repeatUp(ENTER), repeat(ENTER), wait(100), repeatUp(ENTER), repeat(ENTER),
                wait(50), up(ENTER) },
            { "long @700" } },
        { "Enter then Down within the window counts to three: long, no movement",
            { down(ENTER), up(ENTER), wait(100), down(KeyCodes::DOWN), up(KeyCodes::DOWN) }, { "long @500" } },
        { "a second press after the window opens a new gesture",
            { down(ENTER), up(ENTER), wait(600), down(ENTER), wait(10), up(ENTER) }, { "short @500", "short @1100" } },
        { "Space is a long press at once", { down(SPACE), up(SPACE) }, { "long @0" } },
        // Direction and action keys
        { "Up held with repeats moves per event, one end at the release",
            { down(KeyCodes::UP), wait(500), repeatUp(KeyCodes::UP), repeat(KeyCodes::UP), wait(30),
                repeatUp(KeyCodes::UP), repeat(KeyCodes::UP), up(KeyCodes::UP) },
            { "dir 75004 @0", "dir 75004 @500", "dir 75004 @530", "dirup @530" } },
        { "Down outside the Enter window moves", { down(KeyCodes::DOWN), up(KeyCodes::DOWN) },
            { "dir 75005 @0", "dirup @0" } },
        { "action keys act on release only",
            { down(KeyCodes::LEFT_ACTION), up(KeyCodes::LEFT_ACTION), down(KeyCodes::RIGHT_ACTION),
                up(KeyCodes::RIGHT_ACTION) },
            { "action 112 @0", "action 113 @0" } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.steps), c.expected) << c.name;
}

TEST(GestureRecognizerTest, ConsumesItsKeysAndLetsOthersAndActionPressesThrough)
{
    ManualGestureClock clock;
    Recorder rec(clock);
    GestureRecognizer gestures(rec, clock);
    const auto consumed = [&](ivu::KeyEvent::Type type, int key) { return gestures.keyEvent({ type, key }); };
    constexpr auto P = ivu::KeyEvent::KEY_PRESS;
    constexpr auto R = ivu::KeyEvent::KEY_RELEASE;
    EXPECT_FALSE(consumed(P, KeyCodes::LEFT_ACTION));
    EXPECT_TRUE(consumed(R, KeyCodes::LEFT_ACTION));
    EXPECT_FALSE(consumed(P, KeyCodes::RIGHT_ACTION));
    EXPECT_TRUE(consumed(R, KeyCodes::RIGHT_ACTION));
    EXPECT_FALSE(consumed(P, KeyCodes::ESCAPE));
    EXPECT_FALSE(consumed(P, 'a'));
    for (int key : { KeyCodes::UP, KeyCodes::DOWN, KeyCodes::LEFT, KeyCodes::RIGHT, KeyCodes::ENTER, SPACE }) {
        EXPECT_TRUE(consumed(P, key)) << key;
        EXPECT_TRUE(consumed(R, key)) << key;
    }
}

TEST(GestureRecognizerTest, LeavesNoTimerBehindWhenDestroyed)
{
    ManualGestureClock clock;
    Recorder rec(clock);
    {
        GestureRecognizer gestures(rec, clock);
        gestures.keyEvent({ ivu::KeyEvent::KEY_PRESS, ENTER });
        gestures.penPressed({ 1, 1 });
        EXPECT_EQ(clock.pendingTimers(), 2);
    }
    EXPECT_EQ(clock.pendingTimers(), 0);
    clock.advance(2000);
    EXPECT_TRUE(rec.log.empty());
}

} // namespace
