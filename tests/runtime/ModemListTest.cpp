#include "runtime/ModemList.h"

#include "RuntimeTestApp.h"
#include "tests/support/MockModemManager.h"
#include "tests/support/ScratchDir.h"

#include <gtest/gtest.h>

namespace {

std::string listed(const QList<ivu::ModemList::Modem>& modems)
{
    std::string out;
    for (const auto& m : modems)
        out += std::to_string(m.number) + " " + m.model.toStdString() + (m.gnss ? " gnss" : "") +
            (m.locked ? " locked" : "") + "\n";
    return out;
}

TEST(ModemListTest, ListsModemManagersModemsInNumberOrder)
{
    runtimeTestApp();
    struct Case {
        const char* parameters;
        bool withManager;
        const char* listed;
    };
    const Case cases[] = {
        { "", false, "" },
        { "\"modems\": []", true, "" },
        { "\"modems\": [10, 2]", true,
            "2 QUECTEL Mobile Broadband Module gnss\n10 QUECTEL Mobile Broadband Module gnss\n" },
        { "\"capabilities\": 1", true, "0 QUECTEL Mobile Broadband Module\n" },
        { "\"state\": 2, \"capabilities\": 0", true, "0 QUECTEL Mobile Broadband Module locked\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameters);
        const roamtrace::test::ScratchDir scratch;
        const roamtrace::testing::MockModemManager mm(scratch.path(), c.parameters, c.withManager);
        EXPECT_EQ(listed(ivu::ModemList::modems(QString::fromStdString(mm.address()))), c.listed);
    }
}

} // namespace
