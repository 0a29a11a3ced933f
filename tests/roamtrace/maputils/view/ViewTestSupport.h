#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

// One QApplication for the whole test program, on the offscreen platform.
inline QApplication& viewTestApp()
{
    static int argc = 1;
    static char name[] = "test_mapviews";
    static char* argv[] = {name, nullptr};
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
