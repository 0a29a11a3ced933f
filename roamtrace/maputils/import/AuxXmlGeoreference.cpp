/*
 * Turns the text of a side file into either six geotransform numbers with a coordinate system or a
 * list of ground control points. read() bounds and loads the file, parse() runs the XML reader
 * over it, and PamHandler collects strings and points as the elements go by. The handler reports
 * trouble by calling fail() on the parser, so parse() looks at the reader's result before it uses
 * what was collected. A GeoTransform wins over a GCPList when both are present.
 */
#include "roamtrace/maputils/import/AuxXmlGeoreference.h"

#include "roamtrace/gpsutils/formats/XmlParser.h"
#include "roamtrace/maputils/import/WorldFile.h"
#include "roamtrace/maputils/model/MapFileGuard.h"

#include <QFile>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace roamtrace::maputils {

using gpsutils::Problem;
using gpsutils::XmlParser;

namespace {

// PAMDataset's own SRS, GeoTransform and GCPList elements (not those of its bands or
// metadata). Each once, and whole: a text cut short or run into a second element's would read
// as other numbers.
class PamHandler : public XmlParser::Handler {
public:
    static constexpr std::size_t MAXSRS = std::size_t{ 1 } << 16;
    static constexpr std::size_t MAXGEOTRANSFORM = 1024;

    // The parser is built from its handler, yet the handler must call fail() on the parser.
    // Holding a reference to parse()'s pointer lets that pointer be filled in once both exist.
    explicit PamHandler(XmlParser*& parser) : myParser(parser) { }

    // Elements are recognised by depth as well as by name: 1 is the root, 2 its direct children, 3
    // the GCPs within a list. An SRS inside another child sits at depth 3 and is passed over.
    // Clearing myIn first keeps a child element's text out of the string being collected.
    void startElement(std::string_view, std::string_view name, const XmlParser::Attributes& attributes) override
    {
        ++myDepth;
        myIn = None;
        if (myDepth == 1) {
            myIsPam = name == "PAMDataset";
        } else if (myDepth == 2 && myIsPam && name == "GCPList") {
            if (hasGcpList) {
                myParser->fail("more than one GCPList");
                return;
            }
            hasGcpList = true;
            myInGcpList = true;
            readGcpList(attributes);
        } else if (myDepth == 3 && myInGcpList && name == "GCP") {
            readGcp(attributes);
        } else if (myDepth == 2 && myIsPam) {
            myIn = name == "SRS" ? Srs : name == "GeoTransform" ? GeoTransform : None;
            bool& seen = myIn == Srs ? hasSrs : hasGeoTransform;
            if (myIn != None && seen) {
                myParser->fail("more than one " + std::string(name));
            }
            seen = seen || myIn != None;
        }
    }
    void endElement(std::string_view, std::string_view) override
    {
        // Tested before the depth drops: the end of a GCP comes at depth 3 and keeps the list
        // open, the end of the GCPList at depth 2 closes it.
        myInGcpList = myInGcpList && myDepth > 2;
        --myDepth;
        myIn = None;
    }
    // A reader may deliver one element's text in several pieces, so they are appended, and the
    // limit is applied to the sum before the piece is added.
    void characters(std::string_view text) override
    {
        std::string& into = myIn == Srs ? srs : geoTransform;
        const std::size_t most = myIn == Srs ? MAXSRS : MAXGEOTRANSFORM;
        if (myIn == None) {
            return;
        }
        if (into.size() + text.size() > most) {
            myParser->fail(std::string(myIn == Srs ? "SRS" : "GeoTransform") + " longer than " + std::to_string(most) +
                " characters");
            return;
        }
        into.append(text);
    }

    std::string srs;
    std::string geoTransform;
    bool hasSrs = false;
    bool hasGeoTransform = false;
    bool hasGcpList = false;
    std::vector<AuxXmlGeoreference::ControlPoint> gcps;
    std::string gcpSrs;
    std::vector<int> gcpAxisMapping;

private:
    enum Element { None, Srs, GeoTransform };

    // <GCPList Projection="WKT" dataAxisToSRSAxisMapping="2,1">
    void readGcpList(const XmlParser::Attributes& attributes)
    {
        gcpSrs = std::string(attributes.value("Projection"));
        if (gcpSrs.size() > MAXSRS) {
            myParser->fail("GCPList Projection longer than " + std::to_string(MAXSRS) + " characters");
            return;
        }
        bool found = false;
        std::string_view mapping = attributes.value("dataAxisToSRSAxisMapping", &found);
        // From here found means that an item is left. For "2,1" the first round takes 2 and leaves
        // "1"; the second finds no comma, takes 1 and ends the loop. After a trailing comma an
        // empty item is still read, not ignored.
        while (found) {
            const std::size_t comma = std::min(mapping.find(','), mapping.size());
            const std::optional<double> axis = WorldFile::number(mapping.substr(0, comma));
            // Comparing with exact values refuses 1.5 and makes the casts to int below exact. A
            // fourth item is refused whatever it is.
            if (!axis || (*axis != 1.0 && *axis != 2.0 && *axis != 3.0) || gcpAxisMapping.size() == 3) {
                myParser->fail("GCPList dataAxisToSRSAxisMapping is not a list of axes 1, 2, 3");
                return;
            }
            if (std::find(gcpAxisMapping.begin(), gcpAxisMapping.end(), static_cast<int>(*axis)) !=
                gcpAxisMapping.end()) {
                myParser->fail("GCPList dataAxisToSRSAxisMapping names an axis twice");
                return;
            }
            gcpAxisMapping.push_back(static_cast<int>(*axis));
            found = comma < mapping.size();
            mapping.remove_prefix(found ? comma + 1 : comma);
        }
        // A permutation of the axes 1 to n.
        if (!gcpAxisMapping.empty() &&
            (gcpAxisMapping.size() < 2 ||
                *std::max_element(gcpAxisMapping.begin(), gcpAxisMapping.end()) !=
                    static_cast<int>(gcpAxisMapping.size()))) {
            // The items are distinct by now, so a largest item equal to the count means that none
            // is left out: "2,1" passes, "1,3" has a largest of 3 for two items and fails, and a
            // single axis is too few.
            myParser->fail("GCPList dataAxisToSRSAxisMapping is not an order of its axes");
        }
    }
    // <GCP Id="1" Pixel="0.5" Line="0.5" X="7.0E+05" Y="5.3E+06" Z="0"/>, Id and Z not used.
    void readGcp(const XmlParser::Attributes& attributes)
    {
        if (gcps.size() == AuxXmlGeoreference::MAXGCPS) {
            myParser->fail("more than " + std::to_string(AuxXmlGeoreference::MAXGCPS) + " GCPs");
            return;
        }
        AuxXmlGeoreference::ControlPoint p;
        // The four values go into the local point, which joins the list once they have all been
        // read; a bad one leaves the list as it was.
        const std::pair<const char*, double*> fields[] = { { "Pixel", &p.pixel }, { "Line", &p.line }, { "X", &p.x },
            { "Y", &p.y } };
        for (const auto& [field, into] : fields) {
            bool found = false;
            const std::string_view text = attributes.value(field, &found);
            const std::optional<double> v = found ? WorldFile::number(text) : std::nullopt;
            if (!v) {
                myParser->fail("GCP " + std::to_string(gcps.size() + 1) + ": " +
                    (found ? std::string(field) + " \"" + std::string(text.substr(0, 40)) + "\" is not a number"
                           : "no " + std::string(field)));
                return;
            }
            *into = *v;
        }
        gcps.push_back(p);
    }

    XmlParser*& myParser;
    int myDepth = 0;
    bool myIsPam = false;
    bool myInGcpList = false;
    Element myIn = None;
};

} // namespace

QString AuxXmlGeoreference::sideFileOf(const QString& image)
{
    return image + QStringLiteral(".aux.xml");
}

gpsutils::Result<AuxXmlGeoreference> AuxXmlGeoreference::read(const QString& file)
{
    const auto failed = [&file](const QString& why) { return Problem(file.toStdString(), why.toStdString()); };
    if (auto admitted = MapFileGuard::admits(file); !admitted) {
        return admitted.problem();
    }
    // Side files are small; a large one is read no further than this.
    constexpr qint64 MAXBYTES = qint64{ 1 } << 20;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        return failed(f.errorString());
    }
    // One byte more than allowed is asked for, so that a file of exactly 1048576 bytes passes and
    // a longer one shows itself by its size without being read to the end.
    const QByteArray text = f.read(MAXBYTES + 1);
    if (f.error() != QFileDevice::NoError) {
        return failed(f.errorString());
    }
    if (text.size() > MAXBYTES) {
        return failed(QStringLiteral("longer than %1 bytes").arg(MAXBYTES));
    }
    auto parsed = parse(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    if (!parsed) {
        return Problem(file.toStdString(), parsed.problem().line(), parsed.problem().reason());
    }
    return parsed;
}

gpsutils::Result<AuxXmlGeoreference> AuxXmlGeoreference::parse(std::string_view text)
{
    const auto failed = [](const QString& why) { return Problem(why.toStdString()); };
    XmlParser* parsing = nullptr;
    PamHandler pam(parsing);
    XmlParser parser(pam);
    // Must come before readText(): the handler's callbacks call fail() through this pointer.
    parsing = &parser;
    if (const auto read = parser.readText(text); !read) {
        return Problem({}, read.problem().line(), read.problem().reason());
    }
    AuxXmlGeoreference g;
    // A list without points gets through here with gcps empty; GeoRasterImporter refuses it for
    // having fewer than three. The dataset's own SRS is not carried over, since the points are in
    // the list's Projection.
    if (!pam.hasGeoTransform) {
        if (!pam.hasGcpList) {
            return failed(QStringLiteral("holds no GeoTransform and no GCPList"));
        }
        g.gcps = std::move(pam.gcps);
        g.gcpSrs = QByteArray::fromStdString(pam.gcpSrs).trimmed();
        g.gcpAxisMapping = std::move(pam.gcpAxisMapping);
        return g;
    }
    g.hasGeoTransform = true;
    std::string_view rest = pam.geoTransform;
    // The first five numbers must end at a comma, the sixth takes what remains. "1,2,3" finds no
    // comma at k = 2 and is reported as 3 numbers.
    for (std::size_t k = 0; k < 6; ++k) {
        const std::size_t comma = k < 5 ? rest.find(',') : rest.size();
        if (comma == std::string_view::npos) {
            return failed(QStringLiteral("GeoTransform has %1 numbers; it needs six").arg(k + 1));
        }
        if (k == 5 && rest.find(',') != std::string_view::npos) {
            return failed(QStringLiteral("GeoTransform has more than six numbers"));
        }
        const std::optional<double> v = WorldFile::number(rest.substr(0, comma));
        if (!v) {
            return failed(QStringLiteral("GeoTransform: \"%1\" is not a number")
                              .arg(QString::fromStdString(std::string(rest.substr(0, comma))).trimmed()));
        }
        g.geoTransform[k] = *v;
        rest.remove_prefix(comma < rest.size() ? comma + 1 : comma);
    }
    if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        return failed(QStringLiteral("GeoTransform has more than six numbers"));
    }
    g.srs = QByteArray::fromStdString(pam.srs).trimmed();
    return g;
}

} // namespace roamtrace::maputils
