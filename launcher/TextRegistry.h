#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roamtrace::launcher {

// The registry of this platform: text files of lines "KEY=VALUE", keys compared without regard to
// case as the platform's registry does; blank lines and lines starting with "#" are ignored.
// Files are read in order and a later file overrides an earlier one, so that a user's own file
// wins over the system's.
class TextRegistry {
public:
    explicit TextRegistry(std::vector<std::string> files) : myFiles(std::move(files)) { }

    // /etc/ivu/registry, then $XDG_CONFIG_HOME/ivu/registry ($HOME/.config when unset).
    static std::vector<std::string> defaultFiles();

    // The value of the key, or nothing when no readable file has that key.
    std::optional<std::string> value(std::string_view key) const;

private:
    std::vector<std::string> myFiles;
};

} // namespace roamtrace::launcher
