#include "runtime/Form.h"

#include "RuntimeTestApp.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

TEST(FormTest, EscapeAndEnterDoNotCloseThePanel)
{
    runtimeTestApp();
    ivu::Form form;
    int shown = 0;
    ivu::Form::setShowHook([&shown](ivu::Form& f) {
        ++shown;
        QTest::keyClick(&f, Qt::Key_Escape);
        QTest::keyClick(&f, Qt::Key_Return);
        EXPECT_TRUE(f.isVisible());
        f.exitForm(5);
    });
    EXPECT_EQ(form.showModal(), 5);
    EXPECT_EQ(shown, 1);
    ivu::Form::setShowHook({});
}

} // namespace
