#include "roamtrace/maputils/model/TileSourceList.h"

#include <QFile>
#include <QFileInfo>

namespace roamtrace::maputils {

namespace {

bool parseBool(const QString& v, bool& out)
{
    const QString t = v.trimmed().toLower();
    if (t == QLatin1String("yes") || t == QLatin1String("true") || t == QLatin1String("1")) {
        out = true;
        return true;
    }
    if (t == QLatin1String("no") || t == QLatin1String("false") || t == QLatin1String("0")) {
        out = false;
        return true;
    }
    return false;
}

bool parseCount(const QString& v, qint64 lo, qint64 hi, qint64& out)
{
    bool ok = false;
    const qint64 n = v.trimmed().toLongLong(&ok);
    if (!ok || n < lo || n > hi) {
        return false;
    }
    out = n;
    return true;
}

} // namespace

TileSourceList::TileSourceList()
{
    mySources.push_back(TileSource::openStreetMap());
    mySources.push_back(TileSource::openTopoMap());
}

bool TileSourceList::readFile(const QString& path)
{
    QFile f(path);
    if (!f.exists()) {
        return true;
    }
    if (QFileInfo(path).size() > (1 << 20) || !QFileInfo(path).isFile()) {
        myProblems << QStringLiteral("%1: not a tile source list (no regular file of at most 1 MB)").arg(path);
        return false;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        myProblems << QStringLiteral("%1: cannot be read: %2").arg(path, f.errorString());
        return false;
    }
    readText(f.readAll(), path);
    return true;
}

void TileSourceList::readText(const QByteArray& text, const QString& origin)
{
    const QList<QByteArray> lines = text.split('\n');
    TileSource current;
    int sectionLine = 0;
    QString fault;
    auto close = [&] {
        if (sectionLine == 0) {
            return;
        }
        if (fault.isEmpty()) {
            fault = current.problem();
        }
        if (fault.isEmpty() && find(current.name)) {
            fault = QStringLiteral("a source named \"%1\" is already on offer").arg(current.name);
        }
        if (!fault.isEmpty()) {
            myProblems << QStringLiteral("%1:%2: source \"%3\" left out: %4")
                              .arg(origin)
                              .arg(sectionLine)
                              .arg(current.name, fault);
        } else {
            // A known host's operator has the last word on its rules.
            static_cast<void>(current.takeKnownRules());
            if (current.attribution.isEmpty()) {
                current.attribution = current.name;
            }
            mySources.push_back(current);
        }
        sectionLine = 0;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]).trimmed();
        const int lineNo = static_cast<int>(i + 1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            close();
            current = TileSource();
            current.name = line.mid(1, line.size() - 2).trimmed();
            sectionLine = lineNo;
            fault.clear();
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (sectionLine == 0) {
            myProblems << QStringLiteral("%1:%2: \"%3\" stands outside any [source] section and is ignored")
                              .arg(origin)
                              .arg(lineNo)
                              .arg(line.left(60));
            continue;
        }
        if (!fault.isEmpty()) {
            continue;
        }
        if (eq <= 0) {
            fault = QStringLiteral("line %1 is no key=value").arg(lineNo);
            continue;
        }
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = line.mid(eq + 1).trimmed();
        qint64 n = 0;
        bool ok = true;
        if (key == QLatin1String("url")) {
            current.urlTemplate = value;
        } else if (key == QLatin1String("attribution")) {
            current.attribution = value;
        } else if (key == QLatin1String("subdomains")) {
            current.subdomains = value;
        } else if (key == QLatin1String("zoom")) {
            const QStringList z = value.split(QLatin1Char('-'));
            qint64 lo = 0;
            qint64 hi = 0;
            ok = z.size() == 2 && parseCount(z[0], 0, 30, lo) && parseCount(z[1], 0, 30, hi);
            current.minZoom = static_cast<int>(lo);
            current.maxZoom = static_cast<int>(hi);
        } else if (key == QLatin1String("connections")) {
            ok = parseCount(value, 1, TileSource::MAXCONNECTIONS, n);
            current.connections = static_cast<int>(n);
        } else if (key == QLatin1String("bulk")) {
            ok = parseBool(value, current.bulkDownload);
        } else if (key == QLatin1String("limit")) {
            ok = parseCount(value, 0, 1LL << 40, n);
            current.tileLimit = n;
        } else if (key == QLatin1String("limitzoom")) {
            ok = parseCount(value, 0, 30, n);
            current.limitZoom = static_cast<int>(n);
        } else if (key == QLatin1String("cachedays")) {
            ok = parseCount(value, 0, 3650, n);
            current.minCacheSeconds = n * 24 * 3600;
        } else {
            fault = QStringLiteral("unknown key \"%1\" on line %2").arg(key.left(40)).arg(lineNo);
            continue;
        }
        if (!ok) {
            fault = QStringLiteral("\"%1\" on line %2 is no valid %3").arg(value.left(60)).arg(lineNo).arg(key);
        }
    }
    close();
}

const TileSource* TileSourceList::find(const QString& name) const
{
    for (const TileSource& s : mySources) {
        if (s.name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) {
            return &s;
        }
    }
    return nullptr;
}

gpsutils::Result<TileSource> TileSourceList::resolve(const QString& nameOrTemplate) const
{
    if (const TileSource* s = find(nameOrTemplate)) {
        return *s;
    }
    TileSource t = TileSource::fromTemplate(nameOrTemplate);
    const QString why = t.problem();
    if (why.isEmpty()) {
        return t;
    }
    QStringList names;
    for (const TileSource& s : mySources) {
        names << s.name;
    }
    return gpsutils::Problem(QStringLiteral("\"%1\" is neither a tile source (%2) nor a usable URL template: %3")
                                 .arg(nameOrTemplate, names.join(QStringLiteral(", ")), why)
                                 .toStdString());
}

} // namespace roamtrace::maputils
