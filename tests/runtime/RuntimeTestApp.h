#pragma once

#include <QApplication>

// One QApplication for the whole test program, on the offscreen platform.
inline QApplication& runtimeTestApp()
{
    static int argc = 1;
    static char name[] = "test_runtime";
    static char* argv[] = { name, nullptr };
    static QApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}
