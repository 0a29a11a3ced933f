#pragma once

#include "roamtrace/maputils/view/CalibratedMapBrowser.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

// One QApplication for the whole test program, on the offscreen platform.
inline QApplication& viewTestApp()
{
    static int argc = 1;
    static char name[] = "test_mapviews";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

// A key held down: the desktop's repeat events, a release and a press marked auto-repeat.
inline void keyRepeat(QWidget* w, Qt::Key key)
{
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w, &release);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w, &press);
}

// An image whose every pixel tells its place: red = x, green = y (mod 256), blue = 77.
inline QImage patternImage(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(x % 256, y % 256, 77));
    return img;
}

#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Acts on the next modal dialog of kind T as a user would, once it is on screen.
template <class T>
void onModal(std::function<void(T&)> act)
{
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, tries] {
        if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget()); d && d->isVisible()) {
            poll->stop();
            poll->deleteLater();
            act(*d);
        } else if (++*tries > 400) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "no dialog " << T::staticMetaObject.className() << " came up";
        }
    });
    poll->start(5);
}

// Waits until every action that the view's gestures queued has run to its end (a dialog it
// asks through answered): the mark that a tap, hold or double Enter has been handled whole.
// The limit is generous for a loaded machine; the wait ends as soon as the actions have run.
[[nodiscard]] inline bool viewActionsDone(const roamtrace::maputils::CalibratedMapBrowser& view, int timeoutMs = 10000)
{
    return QTest::qWaitFor([&view] { return !view.isActionPending(); }, timeoutMs);
}

// Types into a line edit as a user: select all, then the keys of text.
inline void typeInto(QWidget* input, const QString& text)
{
    input->setFocus();
    QTest::keyClick(input, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(input, Qt::Key_Backspace);
    QTest::keyClicks(input, text);
}

#include "runtime/Responder.h"

#include <deque>

// Answers the modal questions instead of a user and remembers what was asked.
class ViewResponder : public ivu::Responder {
public:
    struct Box {
        QString title;
        QString text;
    };
    ViewResponder() { ivu::Responder::install(this); }
    ~ViewResponder() override { ivu::Responder::install(nullptr); }

    int messageBox(QWidget*, const QString& title, const QString& text, Buttons) override
    {
        boxes.push_back({ title, text });
        return boxAnswer;
    }
    std::optional<QString> chooseFile(QWidget*, FileMode, const QString&, bool) override { return std::nullopt; }
    // Answers with the next of choices (CANCEL when none is left).
    int choose(QWidget*, const QString& title, const QString& text, const QStringList& offered) override
    {
        chooseBoxes.push_back({ title, text });
        chooseOffers.push_back(offered);
        if (choices.empty())
            return CANCEL;
        const int c = choices.front();
        choices.pop_front();
        return c;
    }
    bool editPortOptions(QWidget*, roamtrace::gpsutils::SerialPortOptions&) override { return false; }

    std::deque<int> choices;
    std::vector<Box> chooseBoxes;
    std::vector<QStringList> chooseOffers;
    int boxAnswer = YES;
    std::vector<Box> boxes;
};

// Pixels of colour c inside r.
inline int countColour(const QImage& img, const QRect& r, QColor c)
{
    int n = 0;
    const QRect in = r.intersected(img.rect());
    for (int y = in.top(); y <= in.bottom(); ++y)
        for (int x = in.left(); x <= in.right(); ++x)
            n += (img.pixel(x, y) & 0xffffffu) == (c.rgb() & 0xffffffu);
    return n;
}

#include <QDir>
#include <QFile>
#include <cstdlib>

// A JPEG scan of 4200 x 4100 pixels of one colour (200, 100, 50): over the 16 Mpx above which
// a scan gets an overview pyramid, and quick to make and to build. False when GDAL's tools
// fail.
inline bool makeBigScan(const QString& jpeg)
{
    const QString tif = jpeg + QStringLiteral(".tif");
    const QString command = QStringLiteral("gdal_create -q -of GTiff -outsize 4200 4100 -bands 3 -burn 200 -burn 100 "
                                           "-burn 50 '%1' && gdal_translate -q -of JPEG '%1' '%2'")
                                .arg(tif, jpeg);
    const bool made = std::system(command.toLocal8Bit().constData()) == 0;
    QFile::remove(tif);
    QFile::remove(jpeg + QStringLiteral(".aux.xml"));
    return made && QFile::exists(jpeg);
}

// Pixels of img (a grab, at any pixel ratio) within rect (widget pixels) whose colour is within
// 12 of c on each channel.
inline int pixelsNear(const QImage& img, const QRect& widgetRect, QColor c)
{
    const qreal ratio = img.devicePixelRatio();
    const QRect rect(QPoint(qRound(widgetRect.left() * ratio), qRound(widgetRect.top() * ratio)),
        QSize(qRound(widgetRect.width() * ratio), qRound(widgetRect.height() * ratio)));
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom() && y < img.height(); ++y)
        for (int x = rect.left(); x <= rect.right() && x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) <= 12 && std::abs(p.green() - c.green()) <= 12 &&
                std::abs(p.blue() - c.blue()) <= 12;
        }
    return n;
}
