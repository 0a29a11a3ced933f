#pragma once

#include <string>
#include <utility>

namespace roamtrace::gpsutils {

// Why something failed, for the user: the file it concerns, the line where there is one, and
// the reason in words. Every failing call of the core and the map side reports one of these
// (through Result), so that a tool prints text() and a panel shows it.
class Problem {
public:
    Problem() = default;
    explicit Problem(std::string reason) : myReason(std::move(reason)) { }
    Problem(std::string file, std::string reason) : myFile(std::move(file)), myReason(std::move(reason)) { }
    // line: 1-based; 0 for none.
    Problem(std::string file, int line, std::string reason)
        : myFile(std::move(file)), myLine(line), myReason(std::move(reason))
    { }

    const std::string& file() const { return myFile; } // empty when the reason says it
    int line() const { return myLine; } // 0 when none
    const std::string& reason() const { return myReason; }

    // The sentence the user reads: "FILE: line N: reason", without the parts not given.
    std::string text() const;

private:
    std::string myFile;
    int myLine = 0;
    std::string myReason;
};

} // namespace roamtrace::gpsutils
