#include "ViewTestSupport.h"

#include "roamtrace/maputils/view/TileMapDialog.h"

#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using roamtrace::maputils::TileMapDialog;

class TileMapDialogTest : public ::testing::Test {
protected:
    void SetUp() override { viewTestApp(); }
};

TEST_F(TileMapDialogTest, StepsTheDividerWithinTheLimitsAndBeepsBeyond)
{
    const struct {
        int w, h;
        Qt::Key key;
        int expectDivider;
        const char* expectLabel;
        bool beeps;
    } rows[] = {
        { 2048, 1536, Qt::Key_Up, 3, "Tile size : 682x512", false },
        { 2048, 1536, Qt::Key_Down, 2, "Tile size : 1024x768", true }, // 1 is never valid
        { 39, 39, Qt::Key_Up, 2, "Tile size : 19x19", true }, { 39, 39, Qt::Key_Down, 2, "Tile size : 19x19", true },
        { 2049, 2000, Qt::Key_Down, 2, "Tile size : 1024x1000", true }, // the label truncates
    };
    for (const auto& row : rows) {
        TileMapDialog dlg(row.w, row.h);
        QSignalSpy beeps(&dlg, &TileMapDialog::warningBeep);
        EXPECT_EQ(dlg.mlOriginalSize->text(), QStringLiteral("Original size: %1x%2").arg(row.w).arg(row.h));
        QTest::keyClick(dlg.kiNb, row.key);
        EXPECT_EQ(dlg.valDivide, row.expectDivider) << row.w;
        EXPECT_EQ(dlg.mlTileSize->text(), QString::fromLatin1(row.expectLabel)) << row.w;
        EXPECT_EQ(dlg.kiNb->text(), QString::number(row.expectDivider));
        EXPECT_EQ(beeps.size(), row.beeps ? 1 : 0) << row.w;
    }

    // 100 × 1000: 5 gives tiles 20 wide, 6 would give 16: refused with a beep.
    TileMapDialog narrow(100, 1000);
    QSignalSpy beeps(&narrow, &TileMapDialog::warningBeep);
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(narrow.kiNb, Qt::Key_Up);
    EXPECT_EQ(narrow.valDivide, 5);
    EXPECT_EQ(beeps.size(), 1);
}

TEST_F(TileMapDialogTest, FieldTakesDigitsOnlyAndKeepsTheLastValidDivider)
{
    TileMapDialog dlg(1000, 1000);
    typeInto(dlg.kiNb, QStringLiteral("1"));
    EXPECT_EQ(dlg.valDivide, 2) << "1 is refused";
    typeInto(dlg.kiNb, QStringLiteral("0"));
    EXPECT_EQ(dlg.valDivide, 2) << "0 is refused";
    typeInto(dlg.kiNb, QStringLiteral("-3"));
    EXPECT_EQ(dlg.kiNb->text(), QStringLiteral("3")) << "the minus key is refused";
    EXPECT_EQ(dlg.valDivide, 3);
    EXPECT_EQ(dlg.mlTileSize->text(), QStringLiteral("Tile size : 333x333"));
    typeInto(dlg.kiNb, QStringLiteral("x5"));
    EXPECT_EQ(dlg.kiNb->text(), QStringLiteral("5"));
    typeInto(dlg.kiNb, QStringLiteral("51"));
    EXPECT_EQ(dlg.valDivide, 5) << "51 gives tiles of 19 pixels";
    EXPECT_EQ(dlg.mlTileSize->text(), QStringLiteral("Tile size : 200x200"));
}

TEST_F(TileMapDialogTest, ActionKeysWorkOkAndCancel)
{
    for (const auto& [key, expected] : { std::pair{ Qt::Key_F1, 1 }, std::pair{ Qt::Key_F2, 0 } }) {
        TileMapDialog dlg(1000, 1000);
        onModal<TileMapDialog>([key = key](TileMapDialog& d) {
            QTest::keyClick(d.kiNb, Qt::Key_Up);
            QTest::keyPress(d.kiNb, key);
            EXPECT_TRUE(d.isVisible()) << "a press does nothing";
            QTest::keyRelease(d.kiNb, key);
        });
        EXPECT_EQ(dlg.exec(), expected);
        EXPECT_EQ(dlg.valDivide, 3);
    }
}

TEST_F(TileMapDialogTest, EnterPressesOk)
{
    TileMapDialog dlg(1000, 1000);
    onModal<TileMapDialog>([](TileMapDialog& d) {
        typeInto(d.kiNb, QStringLiteral("4"));
        QTest::keyClick(d.kiNb, Qt::Key_Return);
    });
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_EQ(dlg.valDivide, 4);
}

} // namespace
