/*
 * Tracks a main window's life in flags. `handsBack`, `personCloses` and `quits` record why a close
 * may come, `closes` reads those reasons in priority order, and `shown` or `lookedAgain` reset
 * them once the window is back. `lastWindowClosed` and `bringsBack` turn the flags into what
 * follows.
 */
#include "QuillmarshCore/Account/WindowLife.h"

#include <algorithm>

void WindowLife::handsBack(double at) { handedBack_ = at; }

void WindowLife::personCloses(double at) {
    // With a hand-back at 100, a close at 102.5 counts as at hand-back, while one at 103 or 99
    // counts as the person's.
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
    // An unmarked close or a hand-back close asks for the window back.
    if (personClosed_ || quitting_) return Then::quit;
    return Then::bringBack;
}

WindowLife::BringBack WindowLife::bringsBack(double at) {
    if (quitting_) return BringBack::quitting;
    if (comingBack_) return BringBack::alreadyAsked;
    // Times at least `bringBackSpan` old drop out first. With bring-backs at 0, 4 and 8, a request
    // at 9 is too often, while one at 10 succeeds.
    std::erase_if(broughtBack_, [&](double x) { return at - x >= bringBackSpan; });
    if (broughtBack_.size() >= size_t(bringBackLimit)) return BringBack::tooOften;
    broughtBack_.push_back(at);
    comingBack_ = true;
    return BringBack::now;
}
