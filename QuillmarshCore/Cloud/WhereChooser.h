#pragma once
// The chooser of where work on a log starts: which options are listed, in which order, with which
// texts and reasons; which one is highlighted and how the highlight moves; and the rule that
// settles the place without showing the chooser. Pure.
#include "Platform/Url.h"
#include "QuillmarshCore/Agents/ProjectAgent.h"
#include "QuillmarshCore/Cloud/CloudOffer.h"
#include "QuillmarshCore/Cloud/CloudStart.h"
#include "QuillmarshCore/Cloud/WorkStart.h"
#include "QuillmarshCore/Unattended/UnattendedOffer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

struct WhereChooser {
    struct Link {
        std::string title;  // the web host and "/code"
        Url url;
        bool operator==(const Link&) const = default;
    };

    struct Option {
        WorkStart start;
        std::string title;
        std::string line;
        std::optional<std::string> unavailable = std::nullopt;  // why it can't be chosen
        std::optional<Link> link = std::nullopt;
        bool usedLast = false;  // first because its place was used last time

        const WorkStart& id() const { return start; }
        bool isAvailable() const { return !unavailable; }
        bool operator==(const Option&) const = default;
    };

    // Start there without the chooser, or show it.
    struct Decision {
        std::optional<WorkPlace> start;  // absent: ask
        static Decision at(WorkPlace place) { return {place}; }
        static Decision ask() { return {std::nullopt}; }
        bool operator==(const Decision&) const = default;
    };

    std::vector<Option> options;
    std::size_t highlighted = 0;

    // "https://" the Claude Code web host "/code".
    static const Url& claudeCode();

    static WhereChooser make(const std::optional<WorkPlace>& lastUsed, const CloudOffer& cloud,
                             const std::optional<Unattended::Offer>& unattended, bool tollgrave,
                             const std::optional<CloudStart>& start, const ProjectAgent& agent,
                             const std::optional<std::string>& here);

    // One available option onwards (positive) or back (negative), wrapping; nothing when `by` is 0
    // or no option is available.
    void move(int by);
    // The highlighted option when it can be chosen.
    std::optional<Option> chosen() const;
    std::optional<Option> option(const WorkStart& start) const;

    // `run`: a start in the cloud would be a Tollgrave run.
    static Decision decide(WherePreference preference, bool quick, const std::optional<WorkPlace>& lastUsed,
                           const CloudOffer& cloud, bool run, const ProjectAgent& agent);

    bool operator==(const WhereChooser&) const = default;
};
