#pragma once
// What a closing main window means and what follows: quit, stay without a window, or bring the
// window back. A close the person asked for is told apart from the application quitting, a close
// nobody asked for, and a close asked for just as the browser handed a sign-in back (which is not
// taken for the person's wish). A window that vanished on its own is brought back at most
// `bringBackLimit` times within `bringBackSpan`. The desktop application reports window events
// with the time in seconds and acts on the answers; the value only keeps flags.
#include "Platform/EnumWords.h"

#include <optional>
#include <string_view>
#include <vector>

struct WindowLife {
    // Whose close it was; the raw texts (the `EnumWords` tables below) explain each case.
    enum class Whose { persons, quits, nobodys, atHandBack };
    // Whether the window should be brought back after such a close.
    static bool comesBack(Whose whose) { return whose == Whose::nobodys || whose == Whose::atHandBack; }

    // What follows the last window closing.
    enum class Then { quit, stay, bringBack };

    // The answer to a bring-back request.
    enum class BringBack { now, alreadyAsked, tooOften, quitting };

    static constexpr double handBackGrace = 3;  // seconds
    static constexpr int bringBackLimit = 3;
    static constexpr double bringBackSpan = 10;  // seconds

    void handsBack(double at);
    void personCloses(double at);
    void quits();
    Whose closes();
    void shown();
    void lookedAgain(bool onScreen);
    Then lastWindowClosed(bool headless) const;
    BringBack bringsBack(double at);

    bool personClosed() const { return personClosed_; }
    bool closed() const { return closed_; }
    bool quitting() const { return quitting_; }

    bool operator==(const WindowLife&) const = default;

private:
    bool personClosed_ = false;
    bool closed_ = false;
    bool quitting_ = false;
    bool askedAtHandBack_ = false;
    std::optional<double> handedBack_;
    bool comingBack_ = false;
    std::vector<double> broughtBack_;
};

template <>
struct EnumWords<WindowLife::Whose> {
    using Whose = WindowLife::Whose;
    static constexpr std::pair<Whose, std::string_view> cases[] = {
        {Whose::persons, "windowShouldClose said yes first, so it counts as the person's"},
        {Whose::quits, "the app is quitting, and AppKit closes its windows on the way out"},
        {Whose::nobodys, "nothing asked windowShouldClose, so it is nobody's here"},
        {Whose::atHandBack,
         "windowShouldClose said yes, but as the browser handed a sign-in back, so it is not taken for the person's"},
    };
};

template <>
struct EnumWords<WindowLife::Then> {
    using Then = WindowLife::Then;
    static constexpr std::pair<Then, std::string_view> cases[] = {
        {Then::quit, "quit"}, {Then::stay, "stay"}, {Then::bringBack, "bringBack"}};
};

template <>
struct EnumWords<WindowLife::BringBack> {
    using BringBack = WindowLife::BringBack;
    static constexpr std::pair<BringBack, std::string_view> cases[] = {{BringBack::now, "now"},
                                                                       {BringBack::alreadyAsked, "already asked"},
                                                                       {BringBack::tooOften, "too often"},
                                                                       {BringBack::quitting, "the app is quitting"}};
};
