#include "roamtrace/maputils/model/MapFolderWatcher.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace roamtrace::maputils {

namespace {

constexpr int SETTLE_MS = 400;

} // namespace

MapFolderWatcher::MapFolderWatcher(QObject* parent) : QObject(parent)
{
    mySettle.setSingleShot(true);
    mySettle.setInterval(SETTLE_MS);
    connect(&mySettle, &QTimer::timeout, this, [this] { read(true); });
    connect(&myWatcher, &QFileSystemWatcher::directoryChanged, this, &MapFolderWatcher::changed);
    connect(&myJob, &ivu::Job::finished, this, &MapFolderWatcher::done);
}

void MapFolderWatcher::watch(const QString& dir)
{
    if (!myWatcher.directories().isEmpty())
        myWatcher.removePaths(myWatcher.directories());
    myDir = dir;
    myReady.reset();
    mySettle.stop();
    // A folder that is not there yet is not watched: ReLoad takes it once made.
    if (!dir.isEmpty())
        static_cast<void>(myWatcher.addPath(dir)); // false for a missing folder
    read(false);
}

void MapFolderWatcher::changed()
{
    mySettle.start();
}

void MapFolderWatcher::read(bool buildSet)
{
    if (myJob.isRunning()) {
        myAgain = true;
        return;
    }
    const QString dir = myDir;
    myRead.reset();
    static_cast<void>(myJob.start([this, dir, buildSet](ivu::Job::Control&) { // not running: starts
        myReadSignature = signatureOf(dir);
        if (buildSet && myReadSignature != mySignature)
            myRead = std::make_unique<TiledMap>(dir);
    }));
}

void MapFolderWatcher::done()
{
    const bool changedSet = myRead != nullptr;
    mySignature = myReadSignature;
    if (changedSet)
        myReady = std::move(myRead);
    if (myAgain) {
        myAgain = false;
        read(true);
    }
    if (changedSet)
        emit mapSetChanged();
}

std::string MapFolderWatcher::signatureOf(const QString& dir)
{
    namespace fs = std::filesystem;
    std::vector<std::string> entries;
    std::error_code ec;
    for (fs::directory_iterator it(fs::path(dir.toStdString()), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.') || name.ends_with(".part"))
            continue;
        std::error_code fileError;
        if (!it->is_regular_file(fileError))
            continue;
        const auto size = it->file_size(fileError);
        const auto time = it->last_write_time(fileError);
        if (fileError)
            continue;
        entries.push_back(name + '\t' + std::to_string(size) + '\t' + std::to_string(time.time_since_epoch().count()));
    }
    std::sort(entries.begin(), entries.end());
    std::string signature;
    for (const std::string& e : entries)
        signature += e + '\n';
    return signature;
}

} // namespace roamtrace::maputils
