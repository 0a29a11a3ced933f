// The application's main classes as the runtime library knows them: compiled into libivu.so
// itself, so that this registration is never dropped by the linker.
#include "roamtrace/ProgramStart.h"
#include "runtime/MainClasses.h"

namespace {

const ivu::MainClasses::Registration mainApplication("roamtrace.MainApplication", &roamtrace::ProgramStart::main);

} // namespace
