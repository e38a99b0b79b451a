#pragma once
// Running a script the system writes with a real shell, and linting it, for the tests.
#include "Support/TestSupport.h"

#include <filesystem>
#include <string>

namespace ScriptRunner {

// `text` saved to a file and run by `shell` ("dash", "bash") in `directory`, output and errors together.
inline TestSupport::ShellResult runScript(const std::string& shell, const std::string& text,
                                          const std::filesystem::path& directory) {
    TestSupport::TempDir scripts;
    auto file = scripts / "script.sh";
    TestSupport::writeFile(file, text);
    auto result = TestSupport::shell("cd '" + directory.string() + "' && " + shell + " '" + file.string() + "' 2>&1");
    return result;
}

// What `shellcheck -s sh` (with `options`) says of `text`; empty when it finds nothing.
inline std::string shellcheck(const std::string& text, const std::string& options = "") {
    TestSupport::TempDir scripts;
    auto file = scripts / "script.sh";
    TestSupport::writeFile(file, text);
    auto result = TestSupport::shell("shellcheck -s sh -f gcc " + options + " '" + file.string() + "' 2>&1");
    return result.output;
}

}
