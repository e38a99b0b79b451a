#pragma once
// The application's identity as the About window shows it and the update check compares it: the
// marketing version, the build number, the commit the build was made from, whether its working
// tree had local changes, the day of the build, and whether the code runs outside an application
// bundle (a development build). Read from the bundle's information dictionary, which the desktop
// application passes in as a JSON object.
#include "Platform/Iso8601.h"
#include "Platform/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace UpdateCheck {
struct Offer;
}

struct AppVersion {
    std::optional<std::string> version = std::nullopt;
    std::optional<std::string> build = std::nullopt;
    std::optional<std::string> commit = std::nullopt;
    bool isDirty = false;
    std::optional<Date> buildDate = std::nullopt;
    bool isUnbundled = false;

    static constexpr std::string_view versionKey = "CFBundleShortVersionString";
    static constexpr std::string_view buildKey = "CFBundleVersion";
    static constexpr std::string_view commitKey = "QuillmarshCommit";
    static constexpr std::string_view dirtyKey = "QuillmarshCommitDirty";
    static constexpr std::string_view buildDateKey = "QuillmarshBuildDate";
    static constexpr std::string_view updateLine =
        "To update, download the newest Quillmarsh and drag it over this one.";

    // Reads the information dictionary; none means the code runs outside a bundle.
    static AppVersion read(const std::optional<Json::Value>& info);

    // "development build", the version alone, or the version and " (" build ")".
    std::string summary() const;
    // How and when the build was made ("Built from abc123 with local changes on 5 Mar 2025.").
    std::optional<std::string> builtLine() const;
    // The About window's text, with the line of a newer build when one is offered.
    std::string credits() const;
    std::string credits(const std::optional<UpdateCheck::Offer>& newer) const;
    // The build as a whole decimal number.
    std::optional<std::int64_t> buildNumber() const;

    bool operator==(const AppVersion&) const = default;
};
