#include "roamtrace/gpsutils/formats/XmlParser.h"

// Debian's expat is built with DTD support; its header declares the amplification bounds only
// when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace roamtrace::gpsutils {

namespace {

constexpr char kSeparator = '\x1F'; // between namespace URI and local name; never in XML names

struct Name {
    std::string_view uri;
    std::string_view local;
};

Name split(const char* expanded)
{
    const std::string_view s(expanded);
    const std::size_t at = s.find(kSeparator);
    if (at == std::string_view::npos) {
        return { {}, s };
    }
    return { s.substr(0, at), s.substr(at + 1) };
}

bool isNameChar(char c)
{
    return c != '>' && c != ';' && c != '&' && c != '<' && c != '/' && c != ' ' && c != '\t' && c != '\r' &&
        c != '\n' && c != '"' && c != '\'' && c != '=';
}

// The name starting at s (as far as it goes), cut to a length fit for a message.
std::string_view nameAt(std::string_view s)
{
    std::size_t n = 0;
    while (n < s.size() && n < 64 && isNameChar(s[n])) {
        ++n;
    }
    return s.substr(0, n);
}

// The first reference to an entity other than the predefined ones in raw markup, or empty.
std::string_view foreignEntity(std::string_view raw)
{
    for (std::size_t at = raw.find('&'); at != std::string_view::npos; at = raw.find('&', at + 1)) {
        const std::string_view name = nameAt(raw.substr(at + 1));
        if (name.empty() || name.front() == '#' || name == "amp" || name == "lt" || name == "gt" || name == "quot" ||
            name == "apos") {
            continue;
        }
        return name;
    }
    return {};
}

} // namespace

std::string_view XmlParser::Attributes::value(std::string_view name, bool* found) const
{
    for (int i = 0; i + 1 < myCount; i += 2) {
        if (name == myPairs[i]) {
            if (found) {
                *found = true;
            }
            return myPairs[i + 1];
        }
    }
    if (found) {
        *found = false;
    }
    return {};
}

XmlParser::XmlParser(Handler& handler) : myHandler(handler), myParser(XML_ParserCreateNS(nullptr, kSeparator))
{
    XML_SetUserData(myParser, this);
    XML_SetElementHandler(myParser, &XmlParser::onStart, &XmlParser::onEnd);
    XML_SetCharacterDataHandler(myParser, &XmlParser::onCharacters);
    // A default handler keeps expat from expanding internally declared entities in content:
    // their references reach onDefault, which refuses them.
    XML_SetDefaultHandler(myParser, &XmlParser::onDefault);
    XML_SetEntityDeclHandler(myParser, &XmlParser::onEntityDeclaration);
    XML_SetParamEntityParsing(myParser, XML_PARAM_ENTITY_PARSING_NEVER);
    // Nothing is expanded on purpose, so any amplification past a small one is an attack.
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(myParser, 4.0f);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(myParser, 64ULL * 1024);
}

XmlParser::~XmlParser()
{
    XML_ParserFree(myParser);
}

std::size_t XmlParser::currentLine() const
{
    return static_cast<std::size_t>(XML_GetCurrentLineNumber(myParser));
}

void XmlParser::fail(std::string what)
{
    if (hasFailed) {
        return;
    }
    hasFailed = true;
    myError = std::move(what);
    myLine = currentLine();
    XML_StopParser(myParser, XML_FALSE);
}

std::string_view XmlParser::currentMarkup() const
{
    int offset = 0;
    int size = 0;
    const char* buffer = XML_GetInputContext(myParser, &offset, &size);
    if (buffer == nullptr || offset < 0 || offset > size) {
        return {};
    }
    const std::string_view rest(buffer + offset, static_cast<std::size_t>(size - offset));
    const int count = XML_GetCurrentByteCount(myParser);
    return count > 0 ? rest.substr(0, static_cast<std::size_t>(count)) : rest;
}

std::string_view XmlParser::openName() const
{
    return myDepth == 0 ? std::string_view() : std::string_view(myOpen[std::min(myDepth, myOpen.size()) - 1]);
}

void XmlParser::onStart(void* self, const char* name, const char** attributes)
{
    auto& p = *static_cast<XmlParser*>(self);
    if (p.hasFailed) {
        return;
    }
    if (p.myDepth == MAX_DEPTH) {
        p.fail("elements nested deeper than " + std::to_string(MAX_DEPTH));
        return;
    }
    if (p.hasEntityDeclarations) {
        // Attribute values are expanded before a handler sees them: look at the raw tag.
        const std::string_view entity = foreignEntity(p.currentMarkup());
        if (!entity.empty()) {
            p.fail("unknown entity &" + std::string(entity) + ";");
            return;
        }
    }
    p.hadRoot = true;
    const Name n = split(name);
    if (p.myDepth < p.myOpen.size()) {
        p.myOpen[p.myDepth].assign(n.local);
    } else {
        p.myOpen.emplace_back(n.local);
    }
    ++p.myDepth;
    Attributes a;
    a.myPairs = attributes;
    a.myCount = XML_GetSpecifiedAttributeCount(p.myParser); // declared defaults are ignored
    p.myHandler.startElement(n.uri, n.local, a);
}

void XmlParser::onEnd(void* self, const char* name)
{
    auto& p = *static_cast<XmlParser*>(self);
    if (p.hasFailed) {
        return;
    }
    const Name n = split(name);
    p.myHandler.endElement(n.uri, n.local);
    --p.myDepth;
}

void XmlParser::onCharacters(void* self, const char* s, int n)
{
    auto& p = *static_cast<XmlParser*>(self);
    if (!p.hasFailed) {
        p.myHandler.characters(std::string_view(s, static_cast<std::size_t>(n)));
    }
}

void XmlParser::onDefault(void* self, const char* s, int n)
{
    auto& p = *static_cast<XmlParser*>(self);
    // Only references to internally declared entities, inside the root, come here as "&name;";
    // all the rest (declarations, comments, blanks of the prolog) is passed over.
    if (n > 1 && s[0] == '&' && p.myDepth > 0) {
        p.fail(
            "unknown entity &" + std::string(nameAt(std::string_view(s + 1, static_cast<std::size_t>(n - 1)))) + ";");
    }
}

void XmlParser::onEntityDeclaration(
    void* self, const char*, int, const char*, int, const char*, const char*, const char*, const char*)
{
    static_cast<XmlParser*>(self)->hasEntityDeclarations = true;
}

bool XmlParser::stop()
{
    myError = "reading stopped";
    myLine = 0;
    hasFailed = true;
    wasStopped = true;
    return false;
}

bool XmlParser::faultFromExpat()
{
    if (hasFailed) {
        return false; // a handler's fault, already worded
    }
    hasFailed = true;
    myLine = currentLine();
    const XML_Error code = XML_GetErrorCode(myParser);
    const std::string open(openName());
    switch (code) {
    case XML_ERROR_TAG_MISMATCH: {
        // expat points at the name inside the end tag.
        const std::string_view raw = currentMarkup();
        const std::string_view seen = nameAt(raw.starts_with("</") ? raw.substr(2) : raw);
        myError = (seen.empty() ? std::string("an end tag") : "the end tag </" + std::string(seen) + ">") +
            " where </" + open + "> was expected";
        break;
    }
    case XML_ERROR_NO_ELEMENTS:
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_PARTIAL_CHAR:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
        if (!hadRoot && code == XML_ERROR_NO_ELEMENTS) {
            myError = "no XML element";
        } else {
            myError = "unexpected end of the file";
            if (!open.empty()) {
                myError += ": <" + open + "> is not closed";
            }
        }
        break;
    case XML_ERROR_UNDEFINED_ENTITY:
        myError = "unknown entity &" + std::string(nameAt(currentMarkup().substr(1))) + ";";
        break;
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT:
        myError = "text or an element after the root element";
        break;
    case XML_ERROR_DUPLICATE_ATTRIBUTE:
        myError = "an attribute appears twice";
        break;
    case XML_ERROR_UNBOUND_PREFIX:
        myError = "a namespace prefix is not declared";
        break;
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH:
        myError = "entities expand too much";
        break;
    default:
        myError = XML_ErrorString(code);
        break;
    }
    return false;
}

bool XmlParser::parse(const char* data, std::size_t n, bool isFinal)
{
    if (XML_Parse(myParser, data, static_cast<int>(n), isFinal ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
        return faultFromExpat();
    }
    return !hasFailed;
}

Result<void> XmlParser::outcome(bool ok) const
{
    if (ok) {
        return {};
    }
    return Problem(std::string(), static_cast<int>(myLine), myError);
}

Result<void> XmlParser::readText(std::string_view text)
{
    return outcome(readTextBlocks(text));
}

Result<void> XmlParser::readFile(const std::filesystem::path& file)
{
    return outcome(readFileBlocks(file));
}

bool XmlParser::readTextBlocks(std::string_view text)
{
    // In blocks, so that a large text reports its progress as a file does.
    do {
        const std::size_t take = std::min(text.size(), BLOCK);
        const bool ok = parse(text.data(), take, take == text.size());
        text.remove_prefix(take);
        myBytesRead += take;
        if (!ok) {
            return false;
        }
        if (onBlock && !onBlock(myBytesRead)) {
            return stop();
        }
    } while (!text.empty());
    return true;
}

bool XmlParser::readFileBlocks(const std::filesystem::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        myError = "Cannot open " + file.string() + ": " + std::strerror(errno);
        myLine = 0;
        hasFailed = true;
        return false;
    }
    for (;;) {
        // Read straight into expat's buffer: no copy of the document.
        void* buffer = XML_GetBuffer(myParser, static_cast<int>(BLOCK));
        if (buffer == nullptr) {
            ::close(fd);
            return faultFromExpat();
        }
        ssize_t got = 0;
        do {
            got = ::read(fd, buffer, BLOCK);
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            myError = "Cannot read " + file.string() + ": " + std::strerror(errno);
            myLine = 0;
            hasFailed = true;
            ::close(fd);
            return false;
        }
        if (XML_ParseBuffer(myParser, static_cast<int>(got), got == 0 ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
            ::close(fd);
            return faultFromExpat();
        }
        if (hasFailed) {
            ::close(fd);
            return false;
        }
        myBytesRead += static_cast<std::uint64_t>(got);
        if (got == 0) {
            ::close(fd);
            return true;
        }
        if (onBlock && !onBlock(myBytesRead)) {
            ::close(fd);
            return stop();
        }
    }
}

} // namespace roamtrace::gpsutils
