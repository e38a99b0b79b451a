/*
 * Declares the adapter that lets one PennoakClient serve the workbench's four service interfaces
 * at once. Every override is const and only forwards to an endpoint function, so a ServiceClient
 * never changes the client it was built with. The token in use is therefore fixed at the moment
 * the client is passed in.
 */
#pragma once
// The service client as the workbench's narrow interfaces see it: one `PennoakClient`, answering
// `SetupAPI`, `BoardChangeAPI`, `RepoLinkAPI` and `HarnessAPI` by forwarding to its calls. The
// account makes a fresh one for every hand-out, with the token it holds at that moment.
#include "PennoakCore/Client/PennoakClient.h"
#include "QuillmarshCore/Harness/HarnessAPI.h"
#include "QuillmarshCore/RepoLink/RepoLinkAPI.h"
#include "QuillmarshCore/Setup/SetupAPI.h"

// Marked final, so nothing can override the forwarding, and a single object can be handed out as
// any of the four interfaces.
class ServiceClient final : public SetupAPI, public BoardChangeAPI, public RepoLinkAPI, public HarnessAPI {
public:
    // Taking the client by value lets a caller move a freshly made client in without a copy.
    explicit ServiceClient(PennoakClient client) : client_(std::move(client)) {}
    // Read access to the wrapped client for calls outside the four interfaces; the reference is
    // valid only while this object lives.
    const PennoakClient& client() const { return client_; }

    Pennoak::MintedKey createKey(std::string_view org, const Pennoak::KeyUse& use,
                                 const std::optional<std::string>& label) const override;
    Pennoak::CreatedBoard createBoard(std::string_view org, std::string_view name,
                                      const std::optional<std::vector<std::string>>& labels) const override;
    Pennoak::ProjectRef renameBoard(std::string_view board, std::string_view name) const override;
    void deleteBoard(std::string_view board, std::string_view confirm) const override;
    // Declared for RepoLinkAPI, but it is answered through a full board read.
    std::optional<std::vector<std::string>> repos(std::string_view board) const override;
    Pennoak::RepoLink linkRepo(std::string_view board, std::string_view repo) const override;

    Pennoak::HarnessRead harness(std::string_view board) const override;
    Pennoak::HarnessRead harness(std::string_view board, Pennoak::HarnessReadStatus status) const override;
    Pennoak::HarnessEntryWrite createHarnessEntry(std::string_view board,
                                                  const Pennoak::HarnessNewEntry& entry) const override;
    Pennoak::HarnessEntryWrite editHarnessEntry(std::string_view board, std::int64_t number,
                                                const Pennoak::HarnessEntryPatch& patch) const override;
    Pennoak::HarnessEntryWrite retireHarnessEntry(std::string_view board, std::int64_t number,
                                                  const Pennoak::HarnessRetire& retire) const override;
    Pennoak::HarnessEntryWrite unretireHarnessEntry(std::string_view board, std::int64_t number,
                                                    const Pennoak::HarnessRetire& retire) const override;
    Pennoak::HarnessEntry harnessEntry(std::string_view board, std::int64_t number) const override;
    std::vector<Pennoak::HarnessVersion> harnessVersions(std::string_view board, std::int64_t number) const override;
    Pennoak::HarnessStage createHarnessStage(std::string_view board, const Pennoak::HarnessNewStage& stage) const override;
    Pennoak::HarnessStage editHarnessStage(std::string_view board, std::string_view key,
                                           const Pennoak::HarnessStagePatch& patch) const override;
    Pennoak::HarnessStage retireHarnessStage(std::string_view board, std::string_view key) const override;

private:
    // The only member, and every method goes through it.
    PennoakClient client_;
};
