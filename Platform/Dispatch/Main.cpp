#include "Platform/Dispatch/Main.h"

#include <unistd.h>

namespace Dispatch {

SerialQueue& globalQueue() {
    static SerialQueue* queue = new SerialQueue("quillmarsh.global");
    return *queue;
}

void main() {
    for (;;) ::pause();
}

}
