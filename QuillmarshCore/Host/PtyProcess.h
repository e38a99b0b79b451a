#pragma once
// Starting one program on a new pseudo-terminal, and changing a terminal's size.
// The started program leads a session of its own (its process id is also its process group id) with
// the new terminal as its controlling terminal and as descriptors 0, 1 and 2; it inherits no other
// descriptor and exactly the command's environment.
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

#include "Platform/FileDescriptor.h"
#include "Platform/SpawnSetup.h"
#include "QuillmarshCore/Host/HostSocketError.h"
#include "QuillmarshCore/Host/ShellCommand.h"

namespace PtyProcess {

struct Started {
    pid_t pid = -1;          // the started process
    FileDescriptor primary;  // the host's side of the terminal, non-blocking and close-on-exec
};

// Starts `command` on a new terminal of `cols` by `rows`. Throws HostSocketError: "Couldn't open a
// terminal: ...", "Couldn't set up a terminal: ...", "Couldn't open the terminal: ..." or
// "Couldn't start <executable> in <directory>: ..."; a failed start leaves nothing open and no process.
Started spawn(const ShellCommand& command, std::int64_t cols, std::int64_t rows);

// Sets the window size of the terminal `fd` (each side clamped to 0...65535); failures are ignored.
void setSize(int fd, std::int64_t cols, std::int64_t rows);

}
