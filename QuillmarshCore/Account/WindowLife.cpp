#include "QuillmarshCore/Account/WindowLife.h"

#include <algorithm>

std::string_view WindowLife::rawValue(Whose whose) {
    switch (whose) {
    case Whose::persons: return "windowShouldClose said yes first, so it counts as the person's";
    case Whose::quits: return "the app is quitting, and AppKit closes its windows on the way out";
    case Whose::nobodys: return "nothing asked windowShouldClose, so it is nobody's here";
    case Whose::atHandBack:
        return "windowShouldClose said yes, but as the browser handed a sign-in back, so it is not taken for the "
               "person's";
    }
    return {};
}

std::string_view WindowLife::rawValue(Then then) {
    switch (then) {
    case Then::quit: return "quit";
    case Then::stay: return "stay";
    case Then::bringBack: return "bringBack";
    }
    return {};
}

std::string_view WindowLife::rawValue(BringBack answer) {
    switch (answer) {
    case BringBack::now: return "now";
    case BringBack::alreadyAsked: return "already asked";
    case BringBack::tooOften: return "too often";
    case BringBack::quitting: return "the app is quitting";
    }
    return {};
}

void WindowLife::handsBack(double at) { handedBack_ = at; }

void WindowLife::personCloses(double at) {
    if (handedBack_ && at >= *handedBack_ && at - *handedBack_ < handBackGrace)
        askedAtHandBack_ = true;
    else
        personClosed_ = true;
}

void WindowLife::quits() { quitting_ = true; }

WindowLife::Whose WindowLife::closes() {
    closed_ = true;
    comingBack_ = false;
    Whose whose = quitting_          ? Whose::quits
                  : personClosed_    ? Whose::persons
                  : askedAtHandBack_ ? Whose::atHandBack
                                     : Whose::nobodys;
    askedAtHandBack_ = false;
    return whose;
}

void WindowLife::shown() {
    personClosed_ = false;
    closed_ = false;
    askedAtHandBack_ = false;
    comingBack_ = false;
}

void WindowLife::lookedAgain(bool onScreen) {
    if (onScreen) {
        personClosed_ = false;
        closed_ = false;
        askedAtHandBack_ = false;
    }
    comingBack_ = false;
}

WindowLife::Then WindowLife::lastWindowClosed(bool headless) const {
    if (headless) return Then::stay;
    if (personClosed_ || quitting_) return Then::quit;
    return Then::bringBack;
}

WindowLife::BringBack WindowLife::bringsBack(double at) {
    if (quitting_) return BringBack::quitting;
    if (comingBack_) return BringBack::alreadyAsked;
    std::erase_if(broughtBack_, [&](double x) { return at - x >= bringBackSpan; });
    if (broughtBack_.size() >= size_t(bringBackLimit)) return BringBack::tooOften;
    broughtBack_.push_back(at);
    comingBack_ = true;
    return BringBack::now;
}
