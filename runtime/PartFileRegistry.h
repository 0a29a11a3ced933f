#pragma once

#include <QString>

namespace ivu {

// The files being written under a temporary name (".part"), so that a termination signal
// removes them before the process ends: a stopped build or import leaves nothing behind.
//
// A fixed table, safe to read from a signal handler: removeAll() only calls unlink(). The
// entries are added and taken back by the writers themselves (any thread), through Entry.
class PartFileRegistry {
public:
    // Holds path in the table while it lives (not at all when the table is full: a process
    // writes a handful at once).
    class Entry {
    public:
        explicit Entry(const QString& path);
        ~Entry();
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        int mySlot = -1;
    };

    // Unlinks every file in the table. Async-signal-safe.
    static void removeAll();
    // SIGINT, SIGTERM and SIGHUP remove the files in the table, then end the process as the
    // signal would have: for command-line programs, whose signals are not handled otherwise.
    [[nodiscard]] static bool installSignalCleanup();
};

} // namespace ivu
