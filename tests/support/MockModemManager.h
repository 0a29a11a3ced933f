#pragma once

#include "tests/support/PrivateDbus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace roamtrace::testing {

// A ModemManager on a private bus: python-dbusmock running the template
// tests/support/modemmanager_mock.py (its parameters are documented there).
class MockModemManager {
public:
    // parameters: the template's JSON parameters without the braces ("" for the defaults);
    // withManager false starts the bus alone, with nothing answering as ModemManager.
    MockModemManager(const std::filesystem::path& scratch, const std::string& parameters, bool withManager = true)
        : myBus(scratch), myStateFile(scratch / "modem-state.txt")
    {
        if (!withManager || myBus.address().empty()) {
            return;
        }
        const std::string json =
            "{\"state_file\": \"" + myStateFile.string() + "\"" + (parameters.empty() ? "" : ", " + parameters) + "}";
        myBus.startMock(
            std::string(ROAMTRACE_SOURCE_DIR) + "/tests/support/modemmanager_mock.py", json, "modemmanager-mock.txt");
        if (!waitFor("ready")) {
            ADD_FAILURE() << "the mock ModemManager did not start: "
                          << PrivateDbus::text(scratch / "modemmanager-mock.txt");
        }
    }

    const std::string& address() const { return myBus.address(); }
    // A call of another client on the bus (PrivateDbus::gdbus).
    bool gdbus(const std::string& arguments) const { return myBus.gdbus(arguments); }

    // The lines the mock wrote: the modem's settings ("enabled=E signals=S rate=R") as they
    // changed, "ready", and "fed" once it gave the whole log.
    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(PrivateDbus::text(myStateFile));
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    // The modem's settings as they are now.
    std::string settings() const
    {
        const auto all = lines();
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->rfind("enabled=", 0) == 0) {
                return *it;
            }
        }
        return {};
    }
    // Waits until the mock has written the line (within a minute: a loaded machine is slow).
    bool waitFor(const std::string& line) const
    {
        return waitUntil([&] {
            for (const auto& l : lines()) {
                if (l == line) {
                    return true;
                }
            }
            return false;
        });
    }
    // Waits until the modem's settings are these.
    bool waitForSettings(const std::string& wanted) const
    {
        return waitUntil([&] { return settings() == wanted; });
    }

    template <typename Condition>
    static bool waitUntil(Condition done)
    {
        return PrivateDbus::waitUntil(done);
    }

private:
    PrivateDbus myBus;
    std::filesystem::path myStateFile;
};

} // namespace roamtrace::testing
