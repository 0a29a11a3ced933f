#pragma once

#include <QString>
#include <string_view>

namespace ivu {

// What IvuMain does with the launcher's command line: tokens 0 and 1 are the runtime's own
// option ("/x" "true"), token 2 the main class, token 3 the archive's file name, the rest the
// user's arguments. Opens the archive from the module, then runs the class's main.
class RuntimeStart {
public:
    // The program's exit status; 1, with a message on stderr, when the class is unknown or the
    // archive cannot be read.
    static int run(std::u16string_view commandLine, const void* module);

    // When set to a menu label ("Exit$x"), the item of that label is chosen in the first panel
    // shown: lets a script run the whole program through the launcher without a user.
    static constexpr const char* CHOOSE_VARIABLE = "IVU_CHOOSE_MENU_ITEM";

private:
    static void chooseMenuItemInFirstPanel(const QString& label);
};

} // namespace ivu
