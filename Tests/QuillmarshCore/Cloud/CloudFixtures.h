#pragma once
// The golden files of the cloud texts: briefs, sections and answers pinned byte for byte.
#include "Support/TestSupport.h"

#include <filesystem>
#include <string>

namespace CloudFixtures {

inline std::string golden(const std::string& name, const std::string& actual) {
    return TestSupport::golden(std::filesystem::path(QM_FIXTURES) / "Cloud" / name, actual);
}

}
