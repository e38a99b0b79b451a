/*
 * Checks AgentState, which holds an agent session's phase, the time it entered that phase (since),
 * the time of its last event and whether any event has been heard. applying folds one AgentEvent
 * into a new state, taking the event's own time when it has one and the read time otherwise.
 * answered returns a permission wait to working when the person replies. AgentAttention decides
 * when a change of state deserves a notice and what it says, and AgentAnswer::settles says which
 * typed input counts as a reply.
 */
#include "QuillmarshCore/Agents/AgentState.h"

#include <gtest/gtest.h>

namespace {

using Kind = AgentEvent::Kind;
using Reason = AgentEvent::WaitReason;
using Phase = AgentState::Phase;
using namespace std::chrono_literals;

// A fixed base time in milliseconds since the epoch; every time below is an offset from it.
const Date t0{std::chrono::milliseconds(1'700'000'000'000)};

// Formats a phase as its name plus any detail, for failure messages.
std::string shown(const Phase& phase) {
    std::string text(phase.name());
    if (auto detail = phase.detail()) text += " (" + std::string(*detail) + ")";
    return text;
}

TEST(AgentState, TransitionTable) {
    // The seven starting phases that form the rows of the table below.
    const Phase phases[] = {Phase::starting(),
                            Phase::working(),
                            Phase::roundDone(),
                            Phase::ended(),
                            Phase::waitingOnPerson(Reason::permission),
                            Phase::waitingOnPerson(Reason::question),
                            Phase::waitingOnPerson(Reason::unspecified)};
    struct Event {
        Kind kind;
        std::optional<Reason> reason = std::nullopt;
    };
    // The eight events that form the columns; waitingOnPerson without a reason is its own column.
    const Event events[] = {{Kind::started},
                            {Kind::heartbeat},
                            {Kind::waitingOnPerson, Reason::permission},
                            {Kind::waitingOnPerson, Reason::question},
                            {Kind::waitingOnPerson, Reason::idle},
                            {Kind::waitingOnPerson, std::nullopt},
                            {Kind::roundDone},
                            {Kind::ended}};
    // Rows: the current phase in the order above; columns: the events in the order above.
    const Phase W = Phase::working(), R = Phase::roundDone(), E = Phase::ended(), S = Phase::starting();
    const Phase P = Phase::waitingOnPerson(Reason::permission), Q = Phase::waitingOnPerson(Reason::question);
    const Phase I = Phase::waitingOnPerson(Reason::idle), U = Phase::waitingOnPerson(Reason::unspecified);
    // Reading the table: started leaves a phase alone but turns ended back into starting;
    // heartbeat always gives working; a wait without a reason gives unspecified. Example: in the
    // question row, a permission event keeps Q, so since stays t0.
    const Phase expected[7][8] = {
        /* starting   */ {S, W, P, Q, I, U, R, E},
        /* working    */ {W, W, P, Q, I, U, R, E},
        /* roundDone  */ {R, W, P, Q, I, U, R, E},
        /* ended      */ {S, W, P, Q, I, U, R, E},
        /* permission */ {P, W, P, Q, I, U, R, E},
        /* question   */ {Q, W, Q, Q, I, U, R, E},  // a permission wait never replaces a question
        /* unspecified*/ {U, W, P, Q, I, U, R, E},
    };
    for (size_t row = 0; row < 7; ++row)
        for (size_t column = 0; column < 8; ++column) {
            // Arguments are phase, since, lastEventAt and heard; since and lastEventAt start at t0
            // and heard starts false.
            AgentState before(phases[row], t0, t0, false);
            AgentEvent event{events[column].kind, events[column].reason, t0 + 60s};
            // The event carries t0 + 60s, so the read time t0 + 120s must be ignored throughout.
            auto after = before.applying(event, t0 + 120s);
            EXPECT_EQ(after.phase, expected[row][column]) << shown(phases[row]) << " + column " << column;
            // `since` moves only with the phase; the rest always follows the event.
            EXPECT_EQ(after.since, after.phase == before.phase ? t0 : t0 + 60s)
                << shown(phases[row]) << " + column " << column;
            EXPECT_EQ(after.lastEventAt, t0 + 60s);
            EXPECT_TRUE(after.heard);
        }
}

TEST(AgentState, TimesFirstPromptAndAnswers) {
    auto state = AgentState::starting(t0);
    EXPECT_FALSE(state.isAtFirstPrompt());
    state = state.applying(AgentEvent{Kind::started}, t0 + 10s);  // no time of its own: read time
    EXPECT_TRUE(state.isAtFirstPrompt());
    // started on a starting state keeps the phase, so since stays t0 while lastEventAt takes the
    // read time.
    EXPECT_EQ(state.since, t0);
    EXPECT_EQ(state.lastEventAt, t0 + 10s);

    state = state.applying(AgentEvent{Kind::heartbeat}, t0 + 20s);
    // The phase is already working, so since stays at 20s; lastEventAt takes the event's own 80s,
    // not the read time 90s.
    state = state.applying(AgentEvent{Kind::heartbeat, std::nullopt, t0 + 80s}, t0 + 90s);
    EXPECT_EQ(state.since, t0 + 20s);
    EXPECT_EQ(state.lastEventAt, t0 + 80s);
    state = state.applying(AgentEvent{Kind::heartbeat, std::nullopt, t0 + 5s}, t0 + 90s);  // earlier is kept too
    EXPECT_EQ(state.lastEventAt, t0 + 5s);

    auto waiting = state.applying(AgentEvent{Kind::waitingOnPerson, Reason::permission}, t0 + 100s);
    EXPECT_TRUE(waiting.isWaitingOnPerson());
    // Answering a permission wait at 110s gives working with since 110s. lastEventAt stays 100s
    // because an answer is not an event.
    auto answered = waiting.answered(t0 + 110s);
    EXPECT_EQ(answered, AgentState(Phase::working(), t0 + 110s, t0 + 100s, true));
    auto question = waiting.applying(AgentEvent{Kind::waitingOnPerson, Reason::question}, t0 + 105s);
    // A question wait is not settled by answered, and a state that is not waiting comes back
    // unchanged.
    EXPECT_EQ(question.answered(t0 + 110s), question);
    EXPECT_EQ(state.answered(t0 + 110s), state);
}

// name is the raw text and label the shown text. detail exists only for waits with a known reason;
// unspecified has none.
TEST(AgentState, PhaseTexts) {
    struct Case {
        Phase phase;
        std::string name, label;
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {Phase::starting(), "started", "Starting", std::nullopt},
        {Phase::working(), "working", "Working", std::nullopt},
        {Phase::roundDone(), "round_done", "Finished its turn", std::nullopt},
        {Phase::ended(), "ended", "Ended", std::nullopt},
        {Phase::waitingOnPerson(Reason::permission), "waiting_on_person", "Waiting on you", "Needs permission"},
        {Phase::waitingOnPerson(Reason::idle), "waiting_on_person", "Waiting on you", "Idle, expecting input"},
        {Phase::waitingOnPerson(Reason::question), "waiting_on_person", "Waiting on you", "Asked a question"},
        {Phase::waitingOnPerson(Reason::error), "waiting_on_person", "Waiting on you", "Stopped on an error"},
        {Phase::waitingOnPerson(Reason::unspecified), "waiting_on_person", "Waiting on you", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.phase.name(), c.name);
        EXPECT_EQ(c.phase.label(), c.label) << c.name;
        EXPECT_EQ(c.phase.detail(), c.detail) << c.name;
    }
}

// Accepted: return in its plain and escape-coded forms, shift-tab in two encodings, and single
// digits 1 to 9. Rejected: empty input, 0, two digits, letters, CR LF together, a lone escape, an
// arrow key and repeated returns.
TEST(AgentAnswer, SettlesOnlyReturnShiftTabAndChoices) {
    for (std::string typed : {"\r", "\n", "\x1b[13u", "\x1b[Z", "\x1b[9;2u", "1", "5", "9"})
        EXPECT_TRUE(AgentAnswer::settles(typed)) << typed;
    for (std::string typed : {"", "0", "12", "y", "\r\n", "\x1b", "\x1b[A", "\r\r\r\r\r\r\r\r\r"})
        EXPECT_FALSE(AgentAnswer::settles(typed)) << typed;
}

// shouldNotify is true only on entry into a wait from a non-waiting or absent state, and only
// while the third argument is false. Moving from one wait to another, such as permission to idle,
// does not notify.
TEST(AgentAttention, NotifiesOnceOnTheWayIntoWaiting) {
    auto working = AgentState(Phase::working(), t0);
    auto idle = AgentState(Phase::waitingOnPerson(Reason::idle), t0);
    auto permission = AgentState(Phase::waitingOnPerson(Reason::permission), t0);
    EXPECT_TRUE(AgentAttention::shouldNotify(working, idle, false));
    EXPECT_TRUE(AgentAttention::shouldNotify(std::nullopt, idle, false));
    EXPECT_FALSE(AgentAttention::shouldNotify(permission, idle, false));
    EXPECT_FALSE(AgentAttention::shouldNotify(working, idle, true));
    EXPECT_FALSE(AgentAttention::shouldNotify(idle, working, false));

    // The title is the first argument plus "is waiting on you". The body is the phase detail, a
    // full stop and the second argument; with no detail it is the second argument alone.
    EXPECT_EQ(AgentAttention::notice("KEP-12", "Fix login", permission),
              (AgentAttention::Notice{"KEP-12 is waiting on you", "Needs permission. Fix login"}));
    EXPECT_EQ(
        AgentAttention::notice("KEP-12", "Fix login", AgentState(Phase::waitingOnPerson(Reason::unspecified), t0)),
        (AgentAttention::Notice{"KEP-12 is waiting on you", "Fix login"}));
}

}
