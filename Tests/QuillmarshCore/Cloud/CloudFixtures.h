#pragma once
// The golden files of the cloud texts: briefs, sections and answers pinned byte for byte.
#include "Support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace CloudFixtures {

inline const std::filesystem::path goldens = std::filesystem::path(QM_FIXTURES) / "Cloud";

// The golden file's text; with QM_WRITE_GOLDENS set the file is written from `actual` first.
inline std::string golden(const std::string& name, const std::string& actual) {
    if (std::getenv("QM_WRITE_GOLDENS")) TestSupport::writeFile(goldens / name, actual);
    return TestSupport::readFile(goldens / name);
}

}
