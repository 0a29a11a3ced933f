#include "roamtrace/maputils/import/AuxXmlGeoreference.h"

#include "roamtrace/gpsutils/formats/XmlParser.h"
#include "roamtrace/maputils/import/WorldFile.h"
#include "roamtrace/maputils/model/MapFileGuard.h"

#include <string>
#include <string_view>

namespace roamtrace::maputils {

using gpsutils::XmlParser;

namespace {

// PAMDataset's own SRS and GeoTransform elements (not those of its bands or metadata).
class PamHandler : public XmlParser::Handler {
public:
    void startElement(std::string_view, std::string_view name, const XmlParser::Attributes&) override
    {
        ++myDepth;
        myIn = None;
        if (myDepth == 1) {
            myIsPam = name == "PAMDataset";
        } else if (myDepth == 2 && myIsPam) {
            myIn = name == "SRS" ? Srs : name == "GeoTransform" ? GeoTransform : None;
        }
    }
    void endElement(std::string_view, std::string_view) override
    {
        --myDepth;
        myIn = None;
    }
    void characters(std::string_view text) override
    {
        if (myIn == Srs && srs.size() < (1u << 16)) {
            srs.append(text);
        } else if (myIn == GeoTransform && geoTransform.size() < 1024) {
            geoTransform.append(text);
            hasGeoTransform = true;
        }
    }

    std::string srs;
    std::string geoTransform;
    bool hasGeoTransform = false;

private:
    enum Element { None, Srs, GeoTransform };
    int myDepth = 0;
    bool myIsPam = false;
    Element myIn = None;
};

} // namespace

QString AuxXmlGeoreference::sideFileOf(const QString& image)
{
    return image + QStringLiteral(".aux.xml");
}

std::optional<AuxXmlGeoreference> AuxXmlGeoreference::read(const QString& file, QString* error)
{
    const auto failed = [error](const QString& why) {
        if (error) {
            *error = why;
        }
        return std::nullopt;
    };
    if (const auto refused = MapFileGuard::admits(file); !refused) {
        return failed(QString::fromStdString(refused.problem().reason()));
    }
    PamHandler pam;
    XmlParser parser(pam);
    if (!parser.readFile(file.toStdString())) {
        return failed(QStringLiteral("line %1: %2").arg(parser.line()).arg(QString::fromStdString(parser.error())));
    }
    if (!pam.hasGeoTransform) {
        return failed(QStringLiteral("holds no GeoTransform"));
    }
    AuxXmlGeoreference g;
    std::string_view rest = pam.geoTransform;
    for (std::size_t k = 0; k < 6; ++k) {
        const std::size_t comma = k < 5 ? rest.find(',') : rest.size();
        if (comma == std::string_view::npos) {
            return failed(QStringLiteral("GeoTransform has %1 numbers; it needs six").arg(k + 1));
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
