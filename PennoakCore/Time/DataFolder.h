#pragma once
// The folder the person's time store and its neighbours (the inbox) keep their files in:
// "ai.brelk.pennoak.mac" in the data home ($XDG_DATA_HOME, else ~/.local/share). It holds tax and
// payment details, so it is made for its owner alone.
#include "Platform/FolderClaim.h"

#include <filesystem>
#include <memory>

namespace DataFolder {

std::filesystem::path path();
// Makes the folder (and the data home when missing), mode 0700 whatever the umask; a folder that
// already exists is left as it is. A failure is not reported here: the first write reports it.
std::filesystem::path make();
// Makes the folder and claims it (FolderClaim.h): the stores opened from it (the time store, the
// inbox, a settings file or viewed marks kept there) read and write it through the folder as it was
// claimed, and write only while this copy of the application owns it.
std::shared_ptr<const FolderClaim> claim();

}
