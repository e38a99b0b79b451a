#pragma once
// The names of Platform/Json.h without the JSON library itself, for headers: `Json::Value` as a
// declared type (parameters and returns of declared functions need no more), the decode error, and
// the codec and failure declarations. Reading, writing and every codec live in Platform/Json.h,
// which source files include; a header needs it only where it holds a value by value or reads
// one inline.
#include "Platform/Iso8601.h"

#include <nlohmann/json_fwd.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace Json {

using Value = nlohmann::json;  // objects keep their keys sorted

// A JSON text or value that does not have the shape its reader expects. `path` names the
// place ("items[2].id"), `reason` says what is wrong there.
class DecodeError : public std::runtime_error {
public:
    // The sentence is `reason` with its first letter in upper case; `asWritten` keeps the letter
    // as written, for a reason that begins with a key's own spelling.
    enum class Opening { capitalised, asWritten };
    DecodeError(std::string path, std::string reason, Opening opening = Opening::capitalised);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }
    DecodeError within(std::string_view outer) const;  // the same error, one level further out

private:
    std::string path_;
    std::string reason_;
    Opening opening_;
};

template <class T>
struct Codec;  // decode/encode of one C++ type

[[noreturn]] void typeMismatch(const Value& value, std::string_view expected);

}
