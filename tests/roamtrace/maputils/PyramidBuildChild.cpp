// A process that builds one scan's overview pyramid, for the tests that kill it, fill its disk
// or run two at once. It prints each progress report as a line of its own (flushed), and at the
// end "built" or "failed: WHY" (exit 1).
//
//   pyramid_build_child direct SCAN [FSIZE]  ScanPyramid::build() on the main thread, with the
//                                            command-line tools' signal cleanup; FSIZE bytes
//                                            the most it may write to a file (RLIMIT_FSIZE)
//   pyramid_build_child app SCAN             the application's way: the background job, ended
//                                            by SIGTERM or SIGINT through ivu::Vm (the job is
//                                            cancelled and joined when the application goes)
#include "roamtrace/maputils/model/ScanPyramid.h"

#include "runtime/PartFileRegistry.h"
#include "runtime/Vm.h"

#include <QApplication>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

using roamtrace::maputils::ScanPyramid;

namespace {

void report(int percent)
{
    std::printf("%d\n", percent);
    std::fflush(stdout);
}

int direct(const QString& scan, const char* fsize)
{
    if (fsize) {
        // A write past the limit then fails with EFBIG, as on a full disk, instead of a signal.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlim_t bytes = std::strtoull(fsize, nullptr, 10);
        const rlimit limit{ bytes, bytes };
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            std::perror("setrlimit");
            return 2;
        }
    }
    if (!ivu::PartFileRegistry::installSignalCleanup()) {
        return 2;
    }
    const auto built = ScanPyramid::build(scan, [](int p) {
        report(p);
        return true;
    });
    if (!built) {
        std::printf("failed: %s\n", built.problem().reason().c_str());
        return 1;
    }
    std::printf("built\n");
    return 0;
}

int app(int argc, char** argv, const QString& scan)
{
    QApplication application(argc, argv);
    if (!ivu::Vm::installTerminationHandler([] { QCoreApplication::quit(); })) {
        return 2;
    }
    ScanPyramid::buildInBackground(scan);
    int last = -2;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!ScanPyramid::isBuildPending(scan)) {
            QCoreApplication::quit();
            return;
        }
        if (const int p = ScanPyramid::buildProgress(); p != last) {
            last = p;
            report(p);
        }
    });
    poll.start(1);
    QApplication::exec();
    if (ScanPyramid::isBuildPending(scan)) {
        std::printf("stopped\n");
        return 3; // the application object's end cancels the build and waits for it
    }
    if (const auto failed = ScanPyramid::buildFailure(scan)) {
        std::printf("failed: %s\n", failed->reason().c_str());
        return 1;
    }
    std::printf("built\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "direct") == 0) {
        return direct(QString::fromLocal8Bit(argv[2]), argc >= 4 ? argv[3] : nullptr);
    }
    if (argc == 3 && std::strcmp(argv[1], "app") == 0) {
        return app(argc, argv, QString::fromLocal8Bit(argv[2]));
    }
    std::fprintf(stderr, "usage: pyramid_build_child direct|app SCAN [FSIZE]\n");
    return 2;
}
