/*
 * Turns gh's output into the clone picker's rows. `read` asks gh who is signed in, then for every
 * page of repositories, one JSON object per line. It stops at the first call that can't run or
 * fails, and `failure` sorts out why. `parseRepositories` reads the lines leniently and orders
 * them by last push. `matching` and `rows` then filter by the query and decide which of the typed
 * text, the board's repository and the list supplies each row, so no repository shows twice.
 */
#include "QuillmarshCore/RepoLink/RepoClonePicker.h"

#include "Platform/Json.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Git/GitHubRepository.h"
#include "QuillmarshCore/Boards/LogAge.h"

#include <algorithm>

namespace RepoClone {
namespace {

// `--jq .login` makes gh print the bare login, so trimming is all `read` needs.
const std::vector<std::string> loginArguments{"api", "user", "--jq", ".login"};

// The lines of `text`, trimmed of spaces and tabs, empty ones dropped.
std::vector<std::string> filledLines(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& line : Text::lines(text))
        if (auto trimmed = Text::trimmedSpaces(line); !trimmed.empty()) out.push_back(std::move(trimmed));
    return out;
}

bool sameSlug(std::string_view a, std::string_view b) { return Text::lowercased(a) == Text::lowercased(b); }

// One line of gh's list; nothing for a line that isn't an object with a GitHub "full_name". Every
// other key is read leniently: missing or of another type is its default.
std::optional<Repository> repositoryFrom(std::string_view line) {
    auto value = Json::tryParse(line);
    if (!value || !value->is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto found = value->find(key);
        if (found == value->end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    auto flag = [&](const char* key) {
        auto found = value->find(key);
        return found != value->end() && found->is_boolean() && found->get<bool>();
    };
    auto slug = text("full_name");
    // The name is checked by building a GitHub web address from it and asking
    // `GitHubRepository::slug` to read it back, so only well-formed owner/name pairs are kept.
    if (!slug || !GitHubRepository::slug(gitHubWebPrefix() + *slug)) return std::nullopt;
    Repository repository{*slug, text("description"), flag("private"), flag("fork"), flag("archived"), std::nullopt};
    // An empty description is treated like a missing one, so no row carries a blank description.
    if (repository.description && repository.description->empty()) repository.description.reset();
    if (auto pushed = text("pushed_at")) repository.pushedAt = Iso8601::parse(*pushed, Iso8601::Fraction::forbidden);
    return repository;
}

// The words of a query, split at white space.
std::vector<std::string> words(std::string_view text) {
    // Starts with one empty word. White space opens a new word only when the current one holds
    // something, and a trailing empty word is dropped. Example: " a  b " gives "a" and "b"; empty
    // text gives none.
    std::vector<std::string> out(1);
    for (auto character : Text::characters(text)) {
        if (!Text::isWhiteSpace(character))
            out.back() += character;
        else if (!out.back().empty())
            out.emplace_back();
    }
    if (out.back().empty()) out.pop_back();
    return out;
}

}

std::vector<std::string> Repository::marks() const {
    std::vector<std::string> out;
    if (isPrivate) out.emplace_back("Private");
    if (isFork) out.emplace_back("Fork");
    if (isArchived) out.emplace_back("Archived");
    return out;
}

std::vector<Source> Rows::sources() const {
    std::vector<Source> out;
    if (typed) out.push_back(*typed);
    if (board) out.push_back(*board);
    for (const auto& repository : repositories)
        if (auto found = repository.source()) out.push_back(std::move(*found));
    return out;
}

const std::vector<std::string>& listArguments() {
    static const std::vector<std::string> arguments{
        "api", "--paginate", "user/repos?per_page=100&sort=pushed&affiliation=owner,collaborator,organization_member",
        "--jq", ".[] | {full_name, description, private, fork, archived, pushed_at}"};
    return arguments;
}

Reading read(const GitHubRunner& run, const std::filesystem::path& in) {
    auto who = run(loginArguments, in);
    // A call that can't run means gh is missing. A non-zero status is handed to `failure` before
    // the list is even asked for.
    if (!who) return Reading::notInstalled();
    if (who->status != 0) return failure(*who);
    auto login = Text::trimmed(who->stdout);
    // A success that prints nothing can't name the person, so it counts as a failure rather than
    // an empty reading.
    if (login.empty()) return Reading::failed("gh didn't say who is signed in.");
    auto list = run(listArguments(), in);
    if (!list) return Reading::notInstalled();
    if (list->status != 0) return failure(*list);
    auto repositories = parseRepositories(list->stdout);
    if (!repositories) return Reading::failed("gh's list of repositories couldn't be read.");
    return Reading::read(std::move(login), std::move(*repositories));
}

Reading failure(const GitHubCLI::Output& output) {
    // Status 4 counts as signed out outright. Otherwise both streams are searched, lower-cased,
    // for phrases of authentication trouble.
    if (output.status == 4) return Reading::signedOut();
    auto said = Text::lowercased(output.stderr + "\n" + output.stdout);
    for (std::string_view words : {"gh auth login", "not logged in", "bad credentials", "http 401", "authentication"})
        if (said.find(words) != std::string::npos) return Reading::signedOut();
    auto lines = filledLines(output.stderr);
    if (lines.empty()) return Reading::failed("gh stopped without saying why.");
    // Only the error stream's first non-empty line, cut to 200 characters, becomes the sentence.
    return Reading::failed(Text::firstCharacters(lines.front(), 200));
}

std::optional<std::vector<Repository>> parseRepositories(std::string_view output) {
    auto lines = filledLines(output);
    std::vector<Repository> repositories;
    for (const auto& line : lines)
        if (auto repository = repositoryFrom(line)) repositories.push_back(std::move(*repository));
    // Lines that aren't repositories are skipped one by one. If none at all was a repository, the
    // output is unreadable; empty output is a valid empty list.
    if (repositories.empty() && !lines.empty()) return std::nullopt;
    // The comparator puts dated before undated and returns false for two undated entries. Together
    // with `stable_sort`, this keeps gh's order among ties. Example: pushes on days 3, none, 5
    // sort as 5, 3, none.
    std::stable_sort(repositories.begin(), repositories.end(), [](const Repository& a, const Repository& b) {
        if (!a.pushedAt || !b.pushedAt) return a.pushedAt.has_value() && !b.pushedAt;
        return *a.pushedAt > *b.pushedAt;
    });
    return repositories;
}

std::vector<Repository> matching(const std::vector<Repository>& repositories, std::string_view query) {
    auto wanted = words(Text::lowercased(query));
    // A query of only white space matches everything.
    if (wanted.empty()) return repositories;
    std::vector<Repository> out;
    for (const auto& repository : repositories) {
        // Each word may sit anywhere in this text, so "quill mark" matches a slug
        // "acme/quillmarsh". Words never hold white space, so none matches across the joining
        // space.
        auto text = Text::lowercased(repository.slug + " " + repository.description.value_or(""));
        if (std::all_of(wanted.begin(), wanted.end(),
                        [&](const std::string& word) { return text.find(word) != std::string::npos; }))
            out.push_back(repository);
    }
    return out;
}

std::string pushed(Date date, Date now) {
    auto age = LogAge::shortText(date, now);
    return age == "now" ? "pushed just now" : "pushed " + age + " ago";
}

Rows rows(std::string_view query, const std::optional<Source>& board, const std::vector<Repository>& repositories) {
    const auto q = Text::trimmed(query);
    const auto lq = Text::lowercased(q);
    const bool ownerAndName = isOwnerAndName(q);
    // Text that reads as a source but isn't an owner/name pair, such as a full address, yields a
    // single typed row and nothing else. An owner/name pair is searched like any query instead.
    if (auto typed = source(q); typed && !ownerAndName) return Rows{std::move(typed), std::nullopt, {}};

    Rows rows;
    // The board is matched by its slug, or by its address when it has none, against the whole
    // lower-cased query as one substring, not word by word.
    if (board && (lq.empty() || Text::lowercased(board->slug.value_or(board->url)).find(lq) != std::string::npos))
        rows.board = board;
    auto shownByBoard = [&](std::string_view slug) {
        return rows.board && rows.board->slug && sameSlug(*rows.board->slug, slug);
    };
    // A repository already shown as the board row is left out of the list.
    for (auto& repository : matching(repositories, q))
        if (!shownByBoard(repository.slug)) rows.repositories.push_back(std::move(repository));
    if (ownerAndName)
        if (auto typed = Source::fromSlug(q)) {
            bool listed =
                std::any_of(rows.repositories.begin(), rows.repositories.end(),
                            [&](const Repository& repository) { return sameSlug(repository.slug, *typed->slug); });
            // Example: typing "Acme/Tool" while gh lists "acme/tool" adds no typed row, because
            // the slug comparison ignores case and the listed row already offers it.
            if (!shownByBoard(*typed->slug) && !listed) rows.typed = std::move(typed);
        }
    return rows;
}

}
