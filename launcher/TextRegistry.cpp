#include "launcher/TextRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

namespace roamtrace::launcher {

namespace {

bool sameKey(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::vector<std::string> TextRegistry::defaultFiles()
{
    std::vector<std::string> files{ "/etc/ivu/registry" };
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // Relative values are invalid and ignored, as the XDG base directory rules say.
    if (config != nullptr && config[0] == '/')
        files.push_back(std::string(config) + "/ivu/registry");
    else if (home != nullptr && home[0] == '/')
        files.push_back(std::string(home) + "/.config/ivu/registry");
    return files;
}

std::optional<std::string> TextRegistry::value(std::string_view key) const
{
    std::optional<std::string> found;
    for (const std::string& file : myFiles) {
        std::ifstream in(file, std::ios::binary);
        std::string line;
        while (in && std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.empty() || line.front() == '#')
                continue;
            const std::size_t equals = line.find('=');
            if (equals != std::string::npos && sameKey(std::string_view(line).substr(0, equals), key))
                found = line.substr(equals + 1);
        }
    }
    return found;
}

} // namespace roamtrace::launcher
