#include "roamtrace/gpsutils/formats/XmlParser.h"

#include <gtest/gtest.h>

#include <string>

namespace roamtrace::gpsutils {
namespace {

// Every event as text: "<{uri}name a=v>", "</name>", and character data as it comes.
class Transcript : public XmlParser::Handler {
public:
    XmlParser* xml = nullptr;
    std::string failAt; // an element whose start the handler refuses
    std::string text;

    void startElement(std::string_view uri, std::string_view name, const XmlParser::Attributes& attributes) override
    {
        if (name == failAt) {
            xml->fail("refused <" + std::string(name) + ">");
            return;
        }
        text += "<";
        if (!uri.empty()) {
            text += "{" + std::string(uri) + "}";
        }
        text += std::string(name);
        bool found = false;
        const std::string_view a = attributes.value("a", &found);
        if (found) {
            text += " a=" + std::string(a);
        }
        text += ">";
    }
    void endElement(std::string_view, std::string_view name) override { text += "</" + std::string(name) + ">"; }
    void characters(std::string_view s) override { text += s; }
};

TEST(XmlParserTest, ReadsWhatADataFileHolds)
{
    const struct {
        const char* xml;
        const char* events;
    } rows[] = {
        { "<?xml version='1.0'?><!-- c --><r a='1'>x<![CDATA[<y>]]>&lt;&amp;&#65;&#x42;<?pi?></r>",
            "<r a=1>x<y><&AB</r>" },
        { "\xEF\xBB\xBF<p:r xmlns:p='urn:a'><s xmlns='urn:b'/></p:r>", "<{urn:a}r><{urn:b}s></s></r>" },
        // The internal DTD is read and ignored: no declared default attribute, no entity used.
        { "<!DOCTYPE r [<!ATTLIST r a CDATA '9'><!ENTITY e 'never used'><!ELEMENT r ANY>]><r/>", "<r></r>" },
        { "<?xml version='1.0' encoding='ISO-8859-1'?><r>\xE9</r>", "<r>\xC3\xA9</r>" },
    };
    for (const auto& r : rows) {
        Transcript t;
        XmlParser xml(t);
        t.xml = &xml;
        const Result<void> read = xml.readText(r.xml);
        EXPECT_TRUE(read) << r.xml << "\n" << (read ? std::string() : read.problem().text());
        EXPECT_EQ(t.text, r.events) << r.xml;
    }
}

TEST(XmlParserTest, FaultsNameTheirLine)
{
    std::string deep;
    for (int i = 0; i < 257; ++i) {
        deep += "<d>";
    }
    const std::string laughs =
        "<!DOCTYPE r [<!ENTITY a 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa'>"
        "<!ENTITY b '&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'>"
        "<!ENTITY d '&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;'><!ENTITY e '&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;'>"
        "<!ENTITY f '&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;'><!ENTITY g '&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;'>"
        "<!ENTITY h '&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;'><!ENTITY i '&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;'>";
    const struct {
        std::string xml;
        std::size_t line;
        const char* says;
    } rows[] = {
        { "", 1, "no XML element" },
        { "<r>\n<a>\n</b>", 3, "the end tag </b> where </a> was expected" },
        { "<r>\n<a>\n", 3, "unexpected end of the file: <a> is not closed" },
        { "<r>\n<a b='1", 2, "unexpected end of the file" },
        { "<r>\n&nbsp;</r>", 2, "unknown entity &nbsp;" },
        { "<!DOCTYPE r [\n<!ENTITY e 'text'>\n]>\n<r>\n&e;</r>", 5, "unknown entity &e;" },
        { "<!DOCTYPE r [\n<!ENTITY e 'text'>\n]>\n<r>\n<s a='&e;'/></r>", 5, "unknown entity &e;" },
        { "<!DOCTYPE r [<!ENTITY e SYSTEM 'file:///etc/passwd'>]>\n<r>&e;</r>", 2, "unknown entity &e;" },
        { laughs + "]>\n<r>&i;</r>", 2, "unknown entity &i;" },
        { laughs + "<!ATTLIST r a CDATA '&i;'>]>\n<r/>", 1, "entities expand too much" },
        { "<r>\n<s a='1' a='2'/></r>", 2, "an attribute appears twice" },
        { "<r>\n<p:s/></r>", 2, "a namespace prefix is not declared" },
        { "<r/>\n<r/>", 2, "after the root element" },
        { "<r>\n<s a=1/></r>", 2, "not well-formed" },
        { "<r>\n<refused/></r>", 2, "refused <refused>" },
        { deep, 1, "elements nested deeper than 256" },
    };
    for (const auto& r : rows) {
        Transcript t;
        t.failAt = "refused";
        XmlParser xml(t);
        t.xml = &xml;
        const Result<void> read = xml.readText(r.xml);
        ASSERT_FALSE(read) << r.xml;
        const Problem& problem = read.problem();
        EXPECT_EQ(problem.line(), static_cast<int>(r.line)) << r.xml << "\n" << problem.text();
        EXPECT_NE(problem.reason().find(r.says), std::string::npos) << r.xml << "\n" << problem.text();
    }
    Transcript t;
    XmlParser xml(t);
    const Result<void> read = xml.readFile("/nonexistent/file.xml");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.problem().line(), 0);
    EXPECT_EQ(read.problem().text(), "Cannot open /nonexistent/file.xml: No such file or directory");
}

} // namespace
} // namespace roamtrace::gpsutils
