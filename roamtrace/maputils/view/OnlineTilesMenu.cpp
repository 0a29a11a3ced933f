#include "roamtrace/maputils/view/OnlineTilesMenu.h"

#include "roamtrace/maputils/view/TiledMapBrowser.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QRegularExpression>

namespace roamtrace::maputils {

OnlineTilesMenu::OnlineTilesMenu(QMenu& parentMenu, TiledMapBrowser& view, QString programDirectory, Report report)
    : QObject(&parentMenu), myView(view), myDirectory(std::move(programDirectory)), myReport(std::move(report))
{
    const QString listFile = QDir(myDirectory).filePath(QString::fromLatin1(TileSourceList::FILENAME));
    static_cast<void>(mySources.readFile(listFile)); // its problems are reported below
    for (const QString& p : mySources.problems()) {
        myReport(p);
    }
    myMenu = parentMenu.addMenu(QStringLiteral("Online map"));
    myGroup = new QActionGroup(this);
    myGroup->setExclusive(true);
    auto add = [&](const QString& label, const QString& name) {
        QAction* a = myMenu->addAction(label);
        a->setCheckable(true);
        a->setData(name);
        myGroup->addAction(a);
        return a;
    };
    add(QStringLiteral("None"), QString())->setChecked(true);
    for (const TileSource& s : mySources.sources()) {
        add(s.name, s.name);
    }
    myMenu->addSeparator();
    myAlone = myMenu->addAction(QStringLiteral("Without the maps"));
    myAlone->setCheckable(true);
    auto apply = [this] {
        const QAction* chosen = myGroup->checkedAction();
        static_cast<void>(choose(chosen ? chosen->data().toString() : QString(),
            myAlone->isChecked() ? OnlineTileLayer::Mode::Alone : OnlineTileLayer::Mode::UnderMaps));
    };
    connect(myGroup, &QActionGroup::triggered, this, apply);
    connect(myAlone, &QAction::triggered, this, apply);
}

QString OnlineTilesMenu::cacheFile(const TileSource& source) const
{
    QString safe = source.name;
    safe.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]+")), QStringLiteral("_"));
    return QDir(myDirectory).filePath(QStringLiteral("tiles/%1.mbtiles").arg(safe.left(80)));
}

bool OnlineTilesMenu::choose(const QString& name, OnlineTileLayer::Mode mode)
{
    if (name.isEmpty()) {
        myView.setOnlineTiles(nullptr);
        return true;
    }
    const TileSource* s = mySources.find(name);
    if (!s) {
        myReport(QStringLiteral("no tile source is named \"%1\"").arg(name));
        return false;
    }
    return show(*s, mode);
}

bool OnlineTilesMenu::show(const TileSource& source, OnlineTileLayer::Mode mode)
{
    const QString file = cacheFile(source);
    if (!QDir().mkpath(QFileInfo(file).path())) {
        myReport(QStringLiteral("%1: the folder cannot be made").arg(QFileInfo(file).path()));
        return false;
    }
    auto layer = std::make_unique<OnlineTileLayer>(source, file);
    QString error;
    if (!layer->open(&error)) {
        myReport(error);
        myView.setOnlineTiles(nullptr);
        return false;
    }
    layer->setMode(mode);
    myView.setOnlineTiles(std::move(layer));
    return true;
}

} // namespace roamtrace::maputils
