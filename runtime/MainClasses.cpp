#include "runtime/MainClasses.h"

namespace ivu {

std::map<std::string, MainClasses::Main, std::less<>>& MainClasses::classes()
{
    // Built on first use: registrations run from static initialisers in any order.
    static std::map<std::string, Main, std::less<>> known;
    return known;
}

void MainClasses::add(std::string_view className, Main main)
{
    classes()[std::string(className)] = main;
}

MainClasses::Main MainClasses::find(std::string_view className)
{
    const auto found = classes().find(className);
    return found == classes().end() ? nullptr : found->second;
}

} // namespace ivu
