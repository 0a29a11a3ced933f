#include "launcher/ElfImageCheck.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace roamtrace::launcher {

namespace {

bool readAt(int fd, void* out, std::size_t n, off_t at)
{
    return ::pread(fd, out, n, at) == static_cast<ssize_t>(n);
}

} // namespace

bool ElfImageCheck::isComplete(const std::string& path, std::string& reason)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return true;
    }
    struct stat st { };
    Elf64_Ehdr header{};
    bool complete = true;
    const auto beyond = [&](std::uint64_t offset, std::uint64_t length) {
        return offset > static_cast<std::uint64_t>(st.st_size) ||
            length > static_cast<std::uint64_t>(st.st_size) - offset;
    };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= SELFMAG &&
        readAt(fd, header.e_ident, SELFMAG, 0) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0) {
        if (!readAt(fd, &header, sizeof header, 0) || header.e_ident[EI_CLASS] != ELFCLASS64) {
            // Too short for its own header, or of a class this launcher cannot load anyway.
            complete = static_cast<std::size_t>(st.st_size) >= sizeof header;
        } else if (header.e_phentsize != sizeof(Elf64_Phdr) ||
            beyond(header.e_phoff, std::uint64_t{ header.e_phnum } * sizeof(Elf64_Phdr)) ||
            beyond(header.e_shoff, std::uint64_t{ header.e_shnum } * header.e_shentsize)) {
            complete = false;
        } else {
            std::vector<Elf64_Phdr> segments(header.e_phnum);
            complete =
                readAt(fd, segments.data(), segments.size() * sizeof(Elf64_Phdr), static_cast<off_t>(header.e_phoff));
            for (const Elf64_Phdr& s : segments) {
                if (s.p_type == PT_LOAD && beyond(s.p_offset, s.p_filesz)) {
                    complete = false;
                }
            }
        }
    }
    ::close(fd);
    if (!complete) {
        reason = path + ": truncated or damaged (its headers reach past its end at " + std::to_string(st.st_size) +
            " bytes)";
    }
    return complete;
}

} // namespace roamtrace::launcher
