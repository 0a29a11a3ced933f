#pragma once

#include <map>
#include <string>
#include <string_view>

namespace ivu {

// The main classes the runtime can start by name ("roamtrace.MainApplication"): the command line
// that the launcher hands over names one of them.
class MainClasses {
public:
    using Main = int (*)(int argc, char** argv);

    static void add(std::string_view className, Main main);
    // The class's main, or null when no such class is known.
    static Main find(std::string_view className);

    // Registers a class from a static initialiser of the library that holds it.
    struct Registration {
        Registration(std::string_view className, Main main) { add(className, main); }
    };

private:
    static std::map<std::string, Main, std::less<>>& classes();
};

} // namespace ivu
