#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roamtrace::gpsutils {

// A small streaming XML reader: pulls bytes from a source in blocks and reports start and end
// tags one at a time, so that memory stays bounded by the nesting depth and the longest tag,
// whatever the size of the document. It checks well-formedness as far as a reader of data
// files needs (matching tags, quoted attributes, known entities, declared namespace prefixes,
// one root element) and stops at the first fault with its line number.
//
// Element and attribute names are reported without their prefix, with the namespace URI that
// the prefix (or the default namespace) stands for. Comments, processing instructions and the
// document type declaration are skipped (a DTD is never used: no entity declared there is
// expanded, a reference to one is an unknown entity); character data (entities decoded, CDATA included) is
// gathered per element and handed over with its end tag, up to MAX_TEXT bytes (the rest is
// dropped, as no data value is that long). UTF-8 is taken as it comes.
class XmlStreamReader {
public:
    static constexpr std::size_t BLOCK = 64 * 1024;
    static constexpr std::size_t MAX_TEXT = 4096;
    static constexpr std::size_t MAX_NAME = 1024;
    static constexpr std::size_t MAX_ATTRIBUTE = 64 * 1024;
    static constexpr std::size_t MAX_DEPTH = 256;

    enum class Token { StartElement, EndElement, EndDocument, Error };

    // Fills b with at most n bytes; returns how many, 0 at the end. A read failure is reported
    // by returning 0 and calling fail() with the reason.
    using Source = std::function<std::size_t(char* b, std::size_t n)>;

    explicit XmlStreamReader(Source source);

    Token next();

    // After StartElement and EndElement: the element's local name and namespace URI.
    std::string_view name() const { return myName; }
    std::string_view namespaceUri() const { return myUri; }
    // After StartElement: an attribute without a namespace prefix, by name; found tells
    // whether it is there.
    std::string_view attribute(std::string_view localName, bool* found = nullptr) const;
    // After EndElement: the character data met since the last tag (a leaf element's content).
    std::string_view text() const { return myText; }
    // Elements open, including one just started.
    std::size_t depth() const { return myStack.size(); }

    // After Error: what is wrong, and the 1-based line where it was found.
    const std::string& error() const { return myError; }
    std::size_t line() const { return myLine; }
    std::uint64_t bytesRead() const { return myBytesRead; }

    // For the source: the stream failed (reported once, as the error).
    void fail(std::string reason);

    // The document type declaration rule, for a look at a file's head: text[at..] begins with
    // "<!DOCTYPE"; the index after its closing ">", which lies after the internal subset's
    // brackets and outside quoted literals and comments; npos when the text ends before it.
    static std::size_t doctypeEnd(std::string_view text, std::size_t at);

private:
    struct Open {
        std::string qualifiedName;
        std::size_t bindings; // namespace bindings in force before this element
    };

    int get(); // the next byte, -1 at the end
    int peek();
    bool failAt(std::string message);
    bool readName(std::string& out, int first);
    bool readReference(std::string& out);
    bool skipUntil(std::string_view terminator, const char* what);
    bool readStartTag(int first);
    bool readEndTag();
    bool readMarkup(); // after "<!"
    bool resolve(std::string_view qualified, bool isAttribute, std::string_view& local, std::string& uri);
    void appendText(char c);
    void appendText(std::string_view s);

    Source mySource;
    std::vector<char> myBlock;
    std::size_t myPos = 0;
    std::size_t myEnd = 0;
    bool isAtEnd = false;
    std::size_t myLine = 1;
    std::uint64_t myBytesRead = 0;

    std::vector<Open> myStack;
    std::vector<std::pair<std::string, std::string>> myBindings; // prefix, URI
    std::vector<std::pair<std::string, std::string>> myAttributes; // qualified name, value
    std::string myName;
    std::string myUri;
    std::string myText;
    std::string myScratch;
    std::string myError;
    bool hasPendingEnd = false; // an empty-element tag still owes its end
    bool hadRoot = false;
    bool hasFailed = false;
    bool hasStarted = false;
    bool clearsText = false; // the text went out with an end tag
};

} // namespace roamtrace::gpsutils
