/*
 * Gives display labels for status, CI and criterion words, the two status tests, and the path
 * encoding of ids.
 */
#include "PennoakCore/Runs/RunStatus.h"

#include "Platform/Url.h"

namespace Pennoak {

std::string label(RunStatus status) {
    switch (status) {
    case RunStatus::queued: return "Queued";
    case RunStatus::building: return "Building";
    case RunStatus::reviewing: return "Agent review";
    case RunStatus::awaitingReview: return "Awaiting you";
    case RunStatus::approved: return "Approved";
    case RunStatus::merged: return "Merged";
    case RunStatus::failed: return "Failed";
    case RunStatus::cancelled: return "Cancelled";
    case RunStatus::unknown: break;
    }
    return "Unknown";
}

std::string label(CIState state) {
    switch (state) {
    case CIState::pending: return "CI running";
    case CIState::passing: return "CI passing";
    case CIState::failing: return "CI failing";
    // none falls through with unknown, so both read "No CI".
    case CIState::none:
    case CIState::unknown: break;
    }
    return "No CI";
}

std::string label(CriterionState state) {
    switch (state) {
    case CriterionState::met: return "Met";
    case CriterionState::notMet: return "Not met";
    case CriterionState::disputed: return "Disputed";
    case CriterionState::unknown: break;
    }
    return "Unknown";
}

// merged, failed, cancelled and unknown reach default and are not active.
bool isActive(RunStatus status) {
    switch (status) {
    case RunStatus::queued:
    case RunStatus::building:
    case RunStatus::reviewing:
    case RunStatus::awaitingReview:
    case RunStatus::approved: return true;
    default: return false;
    }
}

// approved and awaitingReview count as active in isActive but are not in flight here.
bool isInFlight(RunStatus status) {
    return status == RunStatus::queued || status == RunStatus::building || status == RunStatus::reviewing;
}

std::string agentPathSafe(std::string_view text) {
    // "a b" becomes "a%20b"; when encode gives no value, the text is returned as it came.
    auto encoded = Percent::encode(text, Percent::Allowed::name);
    return encoded ? *encoded : std::string(text);
}

}
