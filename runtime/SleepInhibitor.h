#pragma once

#include <QString>

namespace ivu {

// Keeps the device awake while a track is recorded: a logind "sleep" inhibitor taken on the
// system bus (org.freedesktop.login1.Manager.Inhibit, mode "block", else "delay" where block is
// refused), held as the file descriptor logind returns and released by closing it. The bus is
// the one DBUS_SYSTEM_BUS_ADDRESS names, else the system's own.
//
// Where no logind answers, acquire says once (problem()) that the device may sleep during a
// recording; the recording goes on regardless.
class SleepInhibitor {
public:
    static constexpr const char* WHO = "RoamTrace";
    static constexpr const char* WHY = "Recording a GPS track";

    SleepInhibitor() = default;
    SleepInhibitor(const SleepInhibitor&) = delete;
    SleepInhibitor& operator=(const SleepInhibitor&) = delete;
    ~SleepInhibitor() { release(); }

    // Takes the inhibitor unless held; true when it is held. On failure the reason is in
    // problem(), and isNewProblem() is true the first time only.
    bool acquire();
    // Closes the descriptor: logind lets the device sleep again.
    void release();
    bool isHeld() const { return myFd >= 0; }
    // "block" or "delay" while held.
    const QString& mode() const { return myMode; }
    const QString& problem() const { return myProblem; }
    // Whether the last acquire failed for the first time (the problem not said before).
    bool isNewProblem() const { return myNewProblem; }

private:
    int myFd = -1;
    QString myMode;
    QString myProblem;
    bool mySaid = false;
    bool myNewProblem = false;
};

} // namespace ivu
