#pragma once

namespace roamtrace {

class CommandLine;
class MainApplication;

// The program's start from its command line: the options, a display, the demo's scratch home
// and the program directory, then the application's run. Its result is the exit status: 0
// done, 1 the program could not start or run, 2 a bad command line.
class ProgramStart {
public:
    static int main(int argc, char** argv);

private:
    // What the GPS connections take from the program and its command line.
    static void wireGpsRuntime(MainApplication& app, const CommandLine& options);
};

} // namespace roamtrace
