/*
 * Removes the builder's setup and run-grant variables from a copy of an environment.
 */
#include "QuillmarshCore/Review.h"

namespace Review {

std::map<std::string, std::string> inherited(std::map<std::string, std::string> environment) {
    for (const char* name : {"QUILLMARSH_SETUP", "PENNOAK_RUN_ID", "PENNOAK_RUN_TOKEN"}) environment.erase(name);
    return environment;
}

}
