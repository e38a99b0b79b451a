#include "Platform/Dispatch/Main.h"

#include <unistd.h>

namespace Dispatch {

SerialQueue& globalQueue() {
    static SerialQueue* queue = new SerialQueue("quillmarsh.global");
    return *queue;
}

// Faults stay deliverable so that a crash is still a crash.
sigset_t threadSignalMask() {
    sigset_t mask;
    sigfillset(&mask);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&mask, fault);
    return mask;
}

void main() {
    for (;;) ::pause();
}

}
