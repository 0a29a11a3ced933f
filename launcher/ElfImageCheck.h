#pragma once

#include <string>

namespace roamtrace::launcher {

// Whether a shared library file holds every byte that its headers promise. The dynamic loader
// maps the segments without that check, and a truncated copy then ends the process with SIGBUS
// at the first touch of a missing page, before it can say a word.
class ElfImageCheck {
public:
    // False, with reason set, when the ELF headers or loadable segments of path reach past the
    // end of the file. A file that cannot be read or is no ELF image at all gives true: the
    // loader refuses it and says why.
    static bool isComplete(const std::string& path, std::string& reason);
};

} // namespace roamtrace::launcher
