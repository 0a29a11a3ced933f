#include "roamtrace/gpsutils/settings/OptionsFileReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// A line as it may be shown: printable ASCII, at most 60 characters.
std::string shown(std::string_view line)
{
    std::string text;
    for (std::size_t i = 0; i < line.size() && i < 60; ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    if (line.size() > 60)
        text += "...";
    return text;
}

} // namespace

std::string_view OptionsFileReader::trimmed(std::string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool OptionsFileReader::read(std::string_view text)
{
    bool complete = true;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++lineNumber;
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);

        bool known = false;
        for (std::size_t k = 0; k < OptionsKey::COUNT && !known; ++k) {
            const OptionsKey& key = OptionsKey::TABLE[k];
            if (!line.starts_with(key.tag))
                continue;
            known = true;
            const auto id = static_cast<OptionsKey::Id>(k);
            if (const Result<void> set = values.setFromLine(id, line.substr(key.tag.size())); !set) {
                complete = false;
                warnings.emplace_back(std::string(), static_cast<int>(lineNumber),
                    "\"" + shown(line) + "\": " + set.problem().reason() + "; kept " +
                        (values.text(id).empty() ? "none" : values.text(id)));
            }
        }
        if (!known && !trimmed(line).empty())
            keptLines.emplace_back(line);
    }
    return complete;
}

bool OptionsFileReader::readFile(const std::filesystem::path& file)
{
    const std::string name = file.string();
    const auto refuse = [&](const std::string& why) {
        warnings.emplace_back(name, why + "; the default settings are used and the file is left as it is");
        mayOverwrite = false;
        return false;
    };
    // A special file is never opened: a FIFO would block, a device would never end.
    struct stat info { };
    if (::stat(file.c_str(), &info) != 0) {
        if (errno == ENOENT)
            return false;
        return refuse(std::strerror(errno));
    }
    if (!S_ISREG(info.st_mode))
        return refuse("not a regular file");
    if (static_cast<std::size_t>(info.st_size) > MAXSIZE)
        return refuse("larger than " + std::to_string(MAXSIZE / 1024) + " KB, not a settings file");
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return refuse(std::strerror(errno));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) { // replaced since stat
        ::close(fd);
        return refuse("not a regular file");
    }
    std::string text(MAXSIZE + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            const int error = errno;
            ::close(fd);
            return refuse(std::strerror(error));
        }
        if (got == 0)
            break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    if (filled > MAXSIZE)
        return refuse("larger than " + std::to_string(MAXSIZE / 1024) + " KB, not a settings file");
    text.resize(filled);
    const std::size_t before = warnings.size();
    const bool complete = read(text);
    for (std::size_t i = before; i < warnings.size(); ++i)
        warnings[i] = Problem(name, warnings[i].line(), warnings[i].reason());
    return complete;
}

} // namespace roamtrace::gpsutils
