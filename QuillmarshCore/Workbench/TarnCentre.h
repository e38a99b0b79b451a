#pragma once
// The view in the middle of the workbench window. Its raw word is also the key its side panel is
// stored under. Read leniently: an unfamiliar word is terminals, a value that is not text fails.
#include "Platform/EnumWords.h"
#include "Platform/JsonFwd.h"

#include <array>

enum class TarnCentre { terminals, board, pullRequests, tollgrave, map, lab, code, harness };

inline constexpr std::array<TarnCentre, 8> allTarnCentres{
    TarnCentre::terminals, TarnCentre::board, TarnCentre::pullRequests, TarnCentre::tollgrave,
    TarnCentre::map,       TarnCentre::lab,   TarnCentre::code,         TarnCentre::harness,
};

template <>
struct EnumWords<TarnCentre> {
    static constexpr std::pair<TarnCentre, std::string_view> cases[] = {
        {TarnCentre::terminals, "terminals"}, {TarnCentre::board, "board"},     {TarnCentre::pullRequests, "pulls"},
        {TarnCentre::tollgrave, "tollgrave"}, {TarnCentre::map, "map"},         {TarnCentre::lab, "lab"},
        {TarnCentre::code, "code"},           {TarnCentre::harness, "harness"},
    };
    static constexpr TarnCentre unknown = TarnCentre::terminals;
};
