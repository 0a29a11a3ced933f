/*
 * Passes the command line on and returns the result as exit status.
 */
#include "roamtrace/MainApplication.h"

int main(int argc, char** argv)
{
    return roamtrace::MainApplication::main(argc, argv);
}
