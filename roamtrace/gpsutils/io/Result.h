#pragma once

#include "roamtrace/gpsutils/io/Problem.h"

#include <cassert>
#include <utility>
#include <variant>

namespace roamtrace::gpsutils {

// The outcome of a call that can fail: its value, or the Problem that stopped it. Result<void>
// holds only the problem, if any. Tested with if (result) or ok(); the problem is problem().
template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : myState(std::in_place_index<0>, std::move(value)) { }
    Result(Problem problem) : myState(std::in_place_index<1>, std::move(problem)) { }

    bool ok() const { return myState.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    T& value()
    {
        assert(ok());
        return std::get<0>(myState);
    }
    const T& value() const
    {
        assert(ok());
        return std::get<0>(myState);
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() { return value(); }
    const T& operator*() const { return value(); }

    // Only when !ok().
    const Problem& problem() const
    {
        assert(!ok());
        return std::get<1>(myState);
    }

private:
    std::variant<T, Problem> myState;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Problem problem) : myProblem(std::move(problem)), myOk(false) { }

    bool ok() const { return myOk; }
    explicit operator bool() const { return ok(); }

    // Only when !ok().
    const Problem& problem() const
    {
        assert(!ok());
        return myProblem;
    }

private:
    Problem myProblem;
    bool myOk = true;
};

} // namespace roamtrace::gpsutils
