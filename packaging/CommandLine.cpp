#include "packaging/CommandLine.h"

#include <cstdint>

namespace roamtrace::packaging {

namespace {

constexpr char16_t REPLACEMENT = 0xfffd;

bool needsQuotes(std::string_view argument)
{
    return argument.empty() || argument.find_first_of(" \t\"") != std::string_view::npos;
}

} // namespace

std::u16string CommandLine::join(std::span<const std::string_view> utf8Arguments)
{
    std::u16string out;
    for (std::size_t i = 0; i < utf8Arguments.size(); ++i) {
        if (i > 0)
            out += u' ';
        const std::string_view argument = utf8Arguments[i];
        const bool quoted = needsQuotes(argument);
        if (quoted)
            out += u'"';
        for (char16_t unit : fromUtf8(argument)) {
            if (unit == u'\\' || unit == u'"')
                out += u'\\';
            out += unit;
        }
        if (quoted)
            out += u'"';
    }
    return out;
}

std::vector<std::u16string> CommandLine::split(std::u16string_view commandLine)
{
    std::vector<std::u16string> tokens;
    std::size_t i = 0;
    const std::size_t n = commandLine.size();
    while (true) {
        while (i < n && (commandLine[i] == u' ' || commandLine[i] == u'\t'))
            ++i;
        if (i == n)
            return tokens;
        std::u16string token;
        bool quoted = false;
        for (; i < n; ++i) {
            const char16_t c = commandLine[i];
            if (!quoted && (c == u' ' || c == u'\t'))
                break;
            if (c == u'\\' && i + 1 < n && (commandLine[i + 1] == u'\\' || commandLine[i + 1] == u'"'))
                token += commandLine[++i];
            else if (c == u'"')
                quoted = !quoted;
            else
                token += c;
        }
        tokens.push_back(std::move(token));
    }
}

std::u16string CommandLine::fromUtf8(std::string_view utf8)
{
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<std::uint8_t>(utf8[i]);
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if (lead >= 0xc2 && lead < 0xe0) {
            length = 2;
            code = lead & 0x1fu;
            minimum = 0x80;
        } else if (lead >= 0xe0 && lead < 0xf0) {
            length = 3;
            code = lead & 0x0fu;
            minimum = 0x800;
        } else if (lead >= 0xf0 && lead < 0xf5) {
            length = 4;
            code = lead & 0x07u;
            minimum = 0x10000;
        }
        bool valid = length > 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(utf8[i + k]);
            valid = (next & 0xc0u) == 0x80;
            code = (code << 6) | (next & 0x3fu);
        }
        valid = valid && code >= minimum && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
        if (!valid) {
            out += REPLACEMENT;
            ++i;
            continue;
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            out += static_cast<char16_t>(0xd800 + (code >> 10));
            out += static_cast<char16_t>(0xdc00 + (code & 0x3ffu));
        } else {
            out += static_cast<char16_t>(code);
        }
        i += length;
    }
    return out;
}

std::string CommandLine::toUtf8(std::u16string_view utf16)
{
    std::string out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t code = utf16[i];
        if (code >= 0xd800 && code <= 0xdbff && i + 1 < utf16.size() && utf16[i + 1] >= 0xdc00 &&
            utf16[i + 1] <= 0xdfff) {
            code = 0x10000 + ((code - 0xd800) << 10) + (utf16[++i] - 0xdc00u);
        } else if (code >= 0xd800 && code <= 0xdfff) {
            code = REPLACEMENT;
        }
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
        }
    }
    return out;
}

} // namespace roamtrace::packaging
