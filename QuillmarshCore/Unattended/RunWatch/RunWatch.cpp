#include "QuillmarshCore/Unattended/RunWatch/RunWatch.h"

namespace RunWatch {

std::map<std::string, std::string> environment(const std::filesystem::path& folder, const std::filesystem::path& tool,
                                               const std::string& ref) {
    return {{runVariable, folder.string()}, {toolVariable, tool.string()}, {refVariable, ref}};
}

}
