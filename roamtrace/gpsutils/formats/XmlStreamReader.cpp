#include "roamtrace/gpsutils/formats/XmlStreamReader.h"

#include <charconv>

namespace roamtrace::gpsutils {

namespace {

constexpr std::string_view XML_NAMESPACE = "http://www.w3.org/XML/1998/namespace";

bool isSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameStart(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

bool isNameChar(int c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void appendUtf8(std::string& out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

XmlStreamReader::XmlStreamReader(Source source) : mySource(std::move(source)), myBlock(BLOCK) {}

void XmlStreamReader::fail(std::string reason)
{
    if (!hasFailed) {
        hasFailed = true;
        myError = std::move(reason);
    }
}

bool XmlStreamReader::failAt(std::string message)
{
    fail(std::move(message));
    return false;
}

int XmlStreamReader::peek()
{
    if (myPos == myEnd) {
        if (isAtEnd || hasFailed) {
            return -1;
        }
        myPos = 0;
        myEnd = mySource(myBlock.data(), myBlock.size());
        myBytesRead += myEnd;
        if (myEnd == 0) {
            isAtEnd = true;
            return -1;
        }
    }
    return static_cast<unsigned char>(myBlock[myPos]);
}

int XmlStreamReader::get()
{
    const int c = peek();
    if (c >= 0) {
        ++myPos;
        if (c == '\n') {
            ++myLine;
        }
    }
    return c;
}

void XmlStreamReader::appendText(char c)
{
    if (myText.size() < MAX_TEXT) {
        myText += c;
    }
}

void XmlStreamReader::appendText(std::string_view s)
{
    if (myText.size() < MAX_TEXT) {
        myText.append(s.substr(0, MAX_TEXT - myText.size()));
    }
}

bool XmlStreamReader::readName(std::string& out, int first)
{
    out.clear();
    if (!isNameStart(first)) {
        return failAt(first < 0 ? "unexpected end of the file in a tag"
                                : std::string("a name cannot begin with \"") + static_cast<char>(first) + "\"");
    }
    out += static_cast<char>(first);
    while (isNameChar(peek())) {
        out += static_cast<char>(get());
        if (out.size() > MAX_NAME) {
            return failAt("a name longer than " + std::to_string(MAX_NAME) + " bytes");
        }
    }
    return true;
}

bool XmlStreamReader::readReference(std::string& out)
{
    std::string ref;
    for (int c = get(); c != ';'; c = get()) {
        if (c < 0 || isSpace(c) || c == '<' || c == '&' || ref.size() > 16) {
            return failAt("an \"&\" that begins no entity reference (write &amp;)");
        }
        ref += static_cast<char>(c);
    }
    if (ref == "lt") {
        out += '<';
    } else if (ref == "gt") {
        out += '>';
    } else if (ref == "amp") {
        out += '&';
    } else if (ref == "quot") {
        out += '"';
    } else if (ref == "apos") {
        out += '\'';
    } else if (ref.size() > 1 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const char* b = ref.data() + (hex ? 2 : 1);
        const char* e = ref.data() + ref.size();
        std::uint32_t cp = 0;
        const auto [p, ec] = std::from_chars(b, e, cp, hex ? 16 : 10);
        if (ec != std::errc() || p != e || b == e || cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            return failAt("a bad character reference &" + ref + ";");
        }
        appendUtf8(out, cp);
    } else {
        return failAt("an unknown entity &" + ref + ";");
    }
    return true;
}

bool XmlStreamReader::skipUntil(std::string_view terminator, const char* what)
{
    std::size_t matched = 0;
    while (matched < terminator.size()) {
        const int c = get();
        if (c < 0) {
            return failAt(std::string("unexpected end of the file in ") + what);
        }
        if (c == terminator[matched]) {
            ++matched;
        } else {
            matched = c == terminator[0] ? 1 : 0;
        }
    }
    return true;
}

bool XmlStreamReader::readMarkup()
{
    if (peek() == '-') {
        get();
        if (get() != '-') {
            return failAt("a bad comment");
        }
        return skipUntil("-->", "a comment");
    }
    if (peek() == '[') {
        for (const char expected : std::string_view("[CDATA[")) {
            if (get() != expected) {
                return failAt("a bad CDATA section");
            }
        }
        if (myStack.empty()) {
            return failAt("a CDATA section outside the root element");
        }
        std::size_t matched = 0;
        constexpr std::string_view END = "]]>";
        while (matched < END.size()) {
            const int c = get();
            if (c < 0) {
                return failAt("unexpected end of the file in a CDATA section");
            }
            if (c == END[matched]) {
                ++matched;
                continue;
            }
            appendText(END.substr(0, matched));
            matched = 0;
            if (c == END[0]) {
                matched = 1;
            } else {
                appendText(static_cast<char>(c));
            }
        }
        return true;
    }
    std::string word;
    if (!readName(word, get())) {
        return false;
    }
    if (word != "DOCTYPE" || hadRoot) {
        return failAt("unexpected <!" + word);
    }
    // The document type declaration is skipped whole and nothing declared in it is used: no
    // entity it declares is expanded (a reference to one is an unknown entity), no default
    // attribute added. Quoted literals and comments in its internal subset may hold any
    // bracket or ">".
    int brackets = 0;
    for (int c = get();; c = get()) {
        if (c < 0) {
            return failAt("unexpected end of the file in the document type declaration");
        }
        if (c == '"' || c == '\'') {
            const int quote = c;
            while ((c = get()) != quote) {
                if (c < 0) {
                    return failAt("unexpected end of the file in the document type declaration");
                }
            }
        } else if (c == '<' && brackets > 0 && peek() == '!') {
            get();
            if (peek() == '-') {
                get();
                if (get() != '-') {
                    return failAt("a bad comment in the document type declaration");
                }
                if (!skipUntil("-->", "a comment")) {
                    return false;
                }
            }
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return true;
        }
    }
}

std::size_t XmlStreamReader::doctypeEnd(std::string_view text, std::size_t at)
{
    int brackets = 0;
    for (std::size_t i = at + 2; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"' || c == '\'') {
            i = text.find(c, i + 1);
        } else if (brackets > 0 && text.substr(i, 4) == "<!--") {
            i = text.find("-->", i + 4);
            i = i == std::string_view::npos ? i : i + 2;
        } else if (c == '[') {
            ++brackets;
        } else if (c == ']') {
            --brackets;
        } else if (c == '>' && brackets <= 0) {
            return i + 1;
        }
        if (i == std::string_view::npos) {
            break;
        }
    }
    return std::string_view::npos;
}

bool XmlStreamReader::resolve(std::string_view qualified, bool isAttribute, std::string_view& local,
                              std::string& uri)
{
    const std::size_t colon = qualified.find(':');
    std::string_view prefix;
    local = qualified;
    if (colon != std::string_view::npos) {
        prefix = qualified.substr(0, colon);
        local = qualified.substr(colon + 1);
        if (prefix.empty() || local.empty() || local.find(':') != std::string_view::npos) {
            return failAt("a bad qualified name " + std::string(qualified));
        }
    }
    uri.clear();
    if (prefix.empty() && isAttribute) {
        return true; // unprefixed attributes are in no namespace
    }
    if (prefix == "xml") {
        uri = XML_NAMESPACE;
        return true;
    }
    for (auto it = myBindings.rbegin(); it != myBindings.rend(); ++it) {
        if (it->first == prefix) {
            uri = it->second;
            return true;
        }
    }
    if (!prefix.empty()) {
        return failAt("the namespace prefix \"" + std::string(prefix) + "\" is not declared");
    }
    return true; // no default namespace
}

bool XmlStreamReader::readStartTag(int first)
{
    if (hadRoot && myStack.empty()) {
        return failAt("a second root element");
    }
    if (myStack.size() >= MAX_DEPTH) {
        return failAt("elements nested deeper than " + std::to_string(MAX_DEPTH));
    }
    Open open{std::string(), myBindings.size()};
    if (!readName(open.qualifiedName, first)) {
        return false;
    }
    myAttributes.clear();
    for (;;) {
        bool spaced = false;
        while (isSpace(peek())) {
            get();
            spaced = true;
        }
        const int c = get();
        if (c == '>') {
            break;
        }
        if (c == '/') {
            if (get() != '>') {
                return failAt("a \"/\" in the tag <" + open.qualifiedName + "> not followed by \">\"");
            }
            hasPendingEnd = true;
            break;
        }
        if (c < 0) {
            return failAt("unexpected end of the file in the tag <" + open.qualifiedName + ">");
        }
        if (!spaced) {
            return failAt("attributes of <" + open.qualifiedName + "> must be separated by blanks");
        }
        std::string attrName;
        if (!readName(attrName, c)) {
            return false;
        }
        while (isSpace(peek())) {
            get();
        }
        if (get() != '=') {
            return failAt("the attribute " + attrName + " of <" + open.qualifiedName + "> has no value");
        }
        while (isSpace(peek())) {
            get();
        }
        const int quote = get();
        if (quote != '"' && quote != '\'') {
            return failAt("the value of the attribute " + attrName + " is not in quotes");
        }
        std::string value;
        for (int v = get(); v != quote; v = get()) {
            if (v < 0) {
                return failAt("unexpected end of the file in the value of the attribute " + attrName);
            }
            if (v == '<') {
                return failAt("a \"<\" in the value of the attribute " + attrName);
            }
            if (v == '&') {
                if (!readReference(value)) {
                    return false;
                }
            } else {
                value += static_cast<char>(isSpace(v) ? ' ' : v);
            }
            if (value.size() > MAX_ATTRIBUTE) {
                return failAt("the value of the attribute " + attrName + " is too long");
            }
        }
        for (const auto& a : myAttributes) {
            if (a.first == attrName) {
                return failAt("the attribute " + attrName + " appears twice in <" + open.qualifiedName + ">");
            }
        }
        if (attrName == "xmlns") {
            myBindings.emplace_back(std::string(), value);
        } else if (attrName.rfind("xmlns:", 0) == 0) {
            if (value.empty()) {
                return failAt("the namespace prefix " + attrName.substr(6) + " is bound to nothing");
            }
            myBindings.emplace_back(attrName.substr(6), value);
        }
        myAttributes.emplace_back(std::move(attrName), std::move(value));
    }
    std::string_view local;
    if (!resolve(open.qualifiedName, false, local, myUri)) {
        return false;
    }
    for (const auto& a : myAttributes) {
        std::string_view attrLocal;
        if (a.first.rfind("xmlns", 0) != 0 && !resolve(a.first, true, attrLocal, myScratch)) {
            return false;
        }
    }
    myName = local;
    myStack.push_back(std::move(open));
    hadRoot = true;
    myText.clear();
    return true;
}

bool XmlStreamReader::readEndTag()
{
    std::string qualified;
    if (!readName(qualified, get())) {
        return false;
    }
    while (isSpace(peek())) {
        get();
    }
    if (get() != '>') {
        return failAt("a bad end tag </" + qualified + ">");
    }
    if (myStack.empty()) {
        return failAt("an end tag </" + qualified + "> without its start");
    }
    if (myStack.back().qualifiedName != qualified) {
        return failAt("the end tag </" + qualified + "> where </" + myStack.back().qualifiedName + "> was expected");
    }
    std::string_view local;
    if (!resolve(qualified, false, local, myUri)) {
        return false;
    }
    myName = local;
    myBindings.resize(myStack.back().bindings);
    myStack.pop_back();
    return true;
}

std::string_view XmlStreamReader::attribute(std::string_view localName, bool* found) const
{
    for (const auto& a : myAttributes) {
        if (a.first == localName) {
            if (found != nullptr) {
                *found = true;
            }
            return a.second;
        }
    }
    if (found != nullptr) {
        *found = false;
    }
    return {};
}

XmlStreamReader::Token XmlStreamReader::next()
{
    if (hasFailed) {
        return Token::Error;
    }
    if (hasPendingEnd) {
        hasPendingEnd = false;
        myBindings.resize(myStack.back().bindings);
        myStack.pop_back();
        myText.clear();
        return Token::EndElement; // name and URI are still the start tag's
    }
    if (clearsText) {
        clearsText = false;
        myText.clear();
    }
    if (!hasStarted && (hasStarted = true) && peek() == 0xEF) {
        // A UTF-8 byte order mark.
        get();
        if (get() != 0xBB || get() != 0xBF) {
            failAt("the file does not begin as XML");
            return Token::Error;
        }
    }
    for (;;) {
        const int c = get();
        if (c < 0) {
            if (hasFailed) {
                return Token::Error; // the source failed; its reason is the error
            }
            if (!myStack.empty()) {
                failAt("unexpected end of the file: <" + myStack.back().qualifiedName + "> is not closed");
                return Token::Error;
            }
            if (!hadRoot) {
                failAt("no XML element in the file");
                return Token::Error;
            }
            return Token::EndDocument;
        }
        if (c != '<') {
            if (myStack.empty()) {
                if (!isSpace(c)) {
                    failAt(hadRoot ? "text after the root element" : "text before the root element");
                    return Token::Error;
                }
                continue;
            }
            if (c == '&') {
                myScratch.clear();
                if (!readReference(myScratch)) {
                    return Token::Error;
                }
                appendText(myScratch);
            } else {
                appendText(static_cast<char>(c));
            }
            continue;
        }
        const int n = get();
        if (n == '/') {
            if (!readEndTag()) {
                return Token::Error;
            }
            clearsText = true;
            return Token::EndElement;
        }
        if (n == '?') {
            if (!skipUntil("?>", "a processing instruction")) {
                return Token::Error;
            }
            continue;
        }
        if (n == '!') {
            if (!readMarkup()) {
                return Token::Error;
            }
            continue;
        }
        if (!readStartTag(n)) {
            return Token::Error;
        }
        return Token::StartElement;
    }
}

} // namespace roamtrace::gpsutils
