/*
 * Each method forwards its arguments unchanged to the matching free function in SetupEndpoints,
 * BoardEndpoints or HarnessEndpoints, passing along the single PennoakClient held in client_, and
 * returns that function's result as it is. Apart from that client, nothing is kept between calls.
 * None of the methods catches anything, so any error an endpoint function throws reaches the
 * caller of the narrow interface untouched.
 */
#include "QuillmarshCore/Account/ServiceClient.h"

#include "PennoakCore/Models/SetupEndpoints.h"
#include "PennoakCore/Harness/HarnessEndpoints.h"
#include "PennoakCore/Models/BoardEndpoints.h"

Pennoak::MintedKey ServiceClient::createKey(std::string_view org, const Pennoak::KeyUse& use,
                                            const std::optional<std::string>& label) const {
    // The optional label is passed through as given; SetupEndpoints decides what an absent label
    // means.
    return SetupEndpoints::createKey(client_, org, use, label);
}

Pennoak::CreatedBoard ServiceClient::createBoard(std::string_view org, std::string_view name,
                                                 const std::optional<std::vector<std::string>>& labels) const {
    return SetupEndpoints::createBoard(client_, org, name, labels);
}

Pennoak::ProjectRef ServiceClient::renameBoard(std::string_view board, std::string_view name) const {
    return SetupEndpoints::renameBoard(client_, board, name);
}

// Returns nothing, so success is simply the absence of an exception from
// SetupEndpoints::deleteBoard.
void ServiceClient::deleteBoard(std::string_view board, std::string_view confirm) const {
    SetupEndpoints::deleteBoard(client_, board, confirm);
}

std::optional<std::vector<std::string>> ServiceClient::repos(std::string_view board) const {
    // No repo-listing endpoint is used here: the whole board is fetched and only its repos member
    // is kept, so this costs a full board read and gives nothing when that read carries no repo
    // list.
    return BoardEndpoints::board(client_, board).repos;
}

Pennoak::RepoLink ServiceClient::linkRepo(std::string_view board, std::string_view repo) const {
    return SetupEndpoints::linkRepo(client_, board, repo);
}

Pennoak::HarnessRead ServiceClient::harness(std::string_view board) const {
    return HarnessEndpoints::harness(client_, board);
}

// Each overload maps to its own HarnessEndpoints overload, so the one-argument read sends no
// status at all.
Pennoak::HarnessRead ServiceClient::harness(std::string_view board, Pennoak::HarnessReadStatus status) const {
    return HarnessEndpoints::harness(client_, board, status);
}

Pennoak::HarnessEntryWrite ServiceClient::createHarnessEntry(std::string_view board,
                                                             const Pennoak::HarnessNewEntry& entry) const {
    return HarnessEndpoints::createHarnessEntry(client_, board, entry);
}

Pennoak::HarnessEntryWrite ServiceClient::editHarnessEntry(std::string_view board, std::int64_t number,
                                                           const Pennoak::HarnessEntryPatch& patch) const {
    return HarnessEndpoints::editHarnessEntry(client_, board, number, patch);
}

// Retire and unretire take the same HarnessRetire payload and differ only in the endpoint they
// call.
Pennoak::HarnessEntryWrite ServiceClient::retireHarnessEntry(std::string_view board, std::int64_t number,
                                                             const Pennoak::HarnessRetire& retire) const {
    return HarnessEndpoints::retireHarnessEntry(client_, board, number, retire);
}

Pennoak::HarnessEntryWrite ServiceClient::unretireHarnessEntry(std::string_view board, std::int64_t number,
                                                               const Pennoak::HarnessRetire& retire) const {
    return HarnessEndpoints::unretireHarnessEntry(client_, board, number, retire);
}

Pennoak::HarnessEntry ServiceClient::harnessEntry(std::string_view board, std::int64_t number) const {
    return HarnessEndpoints::harnessEntry(client_, board, number);
}

std::vector<Pennoak::HarnessVersion> ServiceClient::harnessVersions(std::string_view board,
                                                                    std::int64_t number) const {
    return HarnessEndpoints::harnessVersions(client_, board, number);
}

Pennoak::HarnessStage ServiceClient::createHarnessStage(std::string_view board,
                                                        const Pennoak::HarnessNewStage& stage) const {
    return HarnessEndpoints::createHarnessStage(client_, board, stage);
}

// A stage is addressed by its text key, while an entry is addressed by its number.
Pennoak::HarnessStage ServiceClient::editHarnessStage(std::string_view board, std::string_view key,
                                                      const Pennoak::HarnessStagePatch& patch) const {
    return HarnessEndpoints::editHarnessStage(client_, board, key, patch);
}

Pennoak::HarnessStage ServiceClient::retireHarnessStage(std::string_view board, std::string_view key) const {
    return HarnessEndpoints::retireHarnessStage(client_, board, key);
}
