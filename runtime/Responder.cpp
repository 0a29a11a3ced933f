#include "runtime/Responder.h"

#include "runtime/DesktopResponder.h"

namespace ivu {

Responder* Responder::installed = nullptr;

Responder& Responder::current()
{
    static DesktopResponder desktop;
    return installed ? *installed : desktop;
}

void Responder::install(Responder* r)
{
    installed = r;
}

} // namespace ivu
