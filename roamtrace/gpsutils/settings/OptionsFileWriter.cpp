/*
 * Turns the option values into the text of the settings file and puts such a text on disk. text()
 * touches no file and writeFile() knows no keys, so a caller builds the text first and hands it
 * over. writeFile() checks a file that is already there before it opens the replacement, and the
 * commit at the end decides the result.
 */
#include "roamtrace/gpsutils/settings/OptionsFileWriter.h"

#include "roamtrace/gpsutils/io/AtomicFileWriter.h"
#include "roamtrace/gpsutils/settings/OptionsFileReader.h"

#include <sys/stat.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

std::string OptionsFileWriter::text(const OptionsValues& values, std::span<const std::string> keptLines)
{
    std::string out;
    for (std::size_t k = 0; k < OptionsKey::COUNT; ++k) {
        const OptionsKey& key = OptionsKey::TABLE[k];
        const auto id = static_cast<OptionsKey::Id>(k);
        const std::string& value = values.text(id);
        bool write = true;
        switch (key.written) {
        case OptionsKey::Written::Always:
            break;
        case OptionsKey::Written::WhenSet:
            // A path set to an empty text counts as set but gets no line, so clearing
            // "LastWaypoints=" removes it from the file.
            write = values.isSet(id) && !value.empty();
            break;
        case OptionsKey::Written::WhenNotNegative:
            // A text that is no integer reads as -1 here and is left out too.
            write = values.integer(id) >= 0;
            break;
        }
        if (!write)
            continue;
        out += key.tag;
        out += value;
        out += '\n';
    }
    for (const std::string& line : keptLines) {
        out += line;
        out += '\n';
    }
    return out;
}

Result<void> OptionsFileWriter::writeFile(const std::filesystem::path& file, std::string_view text)
{
    const auto fail = [&file](const char* why) { return Problem(file.string(), why); };
    struct stat info { };
    // A failed stat, as for a new file, skips these checks.
    if (::stat(file.c_str(), &info) == 0) {
        if (!S_ISREG(info.st_mode))
            return fail("not a regular file; left as it is");
        if (static_cast<std::size_t>(info.st_size) > OptionsFileReader::MAXSIZE)
            return fail("too large for a settings file; left as it is");
        // Read-only by its permissions, even for a user (root) whom the system would let write.
        if ((info.st_mode & S_IWUSR) == 0 || ::access(file.c_str(), W_OK) != 0)
            return fail("read-only");
    }
    AtomicFileWriter out;
    if (Result<void> opened = out.open(file); !opened)
        return opened; // names the file
    static_cast<void>(out.write(text)); // a failed write is reported by commit()
    return out.commit();
}

} // namespace roamtrace::gpsutils
