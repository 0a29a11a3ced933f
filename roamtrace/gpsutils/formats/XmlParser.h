#pragma once

#include "roamtrace/gpsutils/io/Result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct XML_ParserStruct;

namespace roamtrace::gpsutils {

// Streams an XML document through expat and hands its elements and text to a handler, so that
// memory stays bounded by the nesting depth whatever the size of the document. Stops at the
// first fault with its 1-based line.
//
// What the document may not do: expand entities. A document type declaration is read and its
// declarations ignored: no entity is expanded beyond the five predefined ones and character
// references, no external entity is fetched, declared default attributes are not added; a
// reference to any other entity is the fault "unknown entity &name;". Expat's own bound on
// amplification stays on, set tighter, for what it expands while reading the declarations.
//
// Element and attribute names come without their prefix, with the namespace URI the prefix
// (or the default namespace) stands for; empty when none.
class XmlParser {
public:
    static constexpr std::size_t BLOCK = std::size_t{ 64 } * 1024;
    static constexpr std::size_t MAX_DEPTH = 256;

    // The attributes a start tag gives, in the document's order.
    class Attributes {
    public:
        // An attribute without a namespace by its name; found tells whether it is there.
        std::string_view value(std::string_view name, bool* found = nullptr) const;

    private:
        friend class XmlParser;
        const char** myPairs = nullptr; // name, value, name, value, ...
        int myCount = 0; // names and values
    };

    class Handler {
    public:
        virtual ~Handler() = default;
        virtual void startElement(std::string_view uri, std::string_view name, const Attributes& attributes) = 0;
        virtual void endElement(std::string_view uri, std::string_view name) = 0;
        // Character data of the open element, possibly in several pieces; entities decoded.
        virtual void characters(std::string_view text) = 0;
    };

    explicit XmlParser(Handler& handler);
    ~XmlParser();
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    // A whole document; on a fault, a problem with its line, or with none when the fault is not
    // in the text (the file could not be read: the reason names the file). One document per parser.
    [[nodiscard]] Result<void> readFile(const std::filesystem::path& file);
    [[nodiscard]] Result<void> readText(std::string_view text);

    // For the handler: stops the reading with this fault, at the line of the current event.
    void fail(std::string what);
    // For the handler: the line of the current event; the elements open, the current one
    // included during its start and end.
    std::size_t currentLine() const;
    std::size_t depth() const { return myDepth; }

    // Called after each block read, with the bytes read so far; false stops the reading, which
    // then fails with stopped() true.
    std::function<bool(std::uint64_t)> onBlock;
    bool stopped() const { return wasStopped; }

private:
    [[nodiscard]] bool readFileBlocks(const std::filesystem::path& file);
    [[nodiscard]] bool readTextBlocks(std::string_view text);
    Result<void> outcome(bool ok) const;
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onCharacters(void* self, const char* s, int n);
    static void onDefault(void* self, const char* s, int n);
    static void onEntityDeclaration(void* self, const char* name, int isParameter, const char* value, int length,
        const char* base, const char* systemId, const char* publicId, const char* notation);

    [[nodiscard]] bool parse(const char* data, std::size_t n, bool isFinal);
    [[nodiscard]] bool faultFromExpat();
    [[nodiscard]] bool stop(); // onBlock said so
    std::string_view currentMarkup() const; // the raw bytes of the current event, as far as kept
    std::string_view openName() const;

    Handler& myHandler;
    XML_ParserStruct* myParser;
    std::size_t myDepth = 0;
    std::vector<std::string> myOpen; // local names of the open elements, for messages
    bool hasEntityDeclarations = false;
    bool hasFailed = false;
    bool wasStopped = false;
    bool hadRoot = false;
    std::string myError;
    std::size_t myLine = 0;
    std::uint64_t myBytesRead = 0;
};

} // namespace roamtrace::gpsutils
