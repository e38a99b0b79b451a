/*
 * Builds, edits, reads and writes workspaces and the targets they work on. Reading a target
 * repairs its kind so that only a batch carries logs and an epic, and a batch with no logs becomes
 * a log. `make` and `fromJson` both leave the selection naming an existing pane. `fromJson` also
 * takes the selection from an older document's layout tree when "selectedPane" is missing, then
 * hands the result to `normalized`, which drops panes with repeated ids. `add` and `remove` keep
 * the selection on a pane as panes come and go, and every environment passes through
 * `Launch::withoutSecrets`.
 */
#include "QuillmarshCore/Projects/Workspace.h"

#include "Platform/LenientFields.h"
#include "QuillmarshCore/Launch/Launch.h"
#include "Platform/TarnJSON.h"

#include <algorithm>
#include <set>

using Environment = std::map<std::string, std::string>;
using JsonFields::as;

namespace {

// The pane an older document's layout tree shows: the first child's that has one; else its own
// "selected"; else the first of its "panes". Anything in it that does not read counts as absent.
std::optional<std::string> legacyLayoutPane(const Json::Value& layout) {
    // A null, array or scalar layout gives no pane.
    if (!layout.is_object()) return std::nullopt;
    // The children branch is taken only for a non-empty array whose elements are all objects. For
    // "children": [{}, 3] the node's own "selected" and "panes" are read instead.
    if (const Json::Value* children = Json::member(layout, "children");
        children && children->is_array() && !children->empty() &&
        std::all_of(children->begin(), children->end(), [](const Json::Value& c) { return c.is_object(); })) {
        // Depth first: the first child that yields a pane wins. When no child yields one, the
        // node's own "selected" is never consulted.
        for (const auto& child : *children)
            if (auto shown = legacyLayoutPane(child)) return shown;
        return std::nullopt;
    }
    // Read leniently, so a "selected" that is not a UUID counts as absent and "panes" is tried
    // next.
    if (auto selected = JsonFields::lenient(layout, "selected", TarnJSON::uuid)) return selected;
    auto panes = JsonFields::lenient(layout, "panes", TarnJSON::uuids);
    if (panes && !panes->empty()) return panes->front();
    return std::nullopt;
}

}

// ---- targets ----------------------------------------------------------------

Workspace::Target::Member Workspace::Target::Member::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a target member");
    Member member;
    member.ref = Json::required<std::string>(value, "ref");
    member.number = Json::required<std::int64_t>(value, "number");
    member.title = Json::valueOr(value, "title", member.ref);
    return member;
}

Json::Value Workspace::Target::Member::toJson() const {
    return Json::Value{{"ref", ref}, {"number", number}, {"title", title}};
}

Workspace::Target Workspace::Target::make(Kind kind, std::string ref, std::string boardSlug, std::int64_t number,
                                          std::string title) {
    // Logs start empty and there is no epic; `batch` fills them in after calling this.
    return {kind, std::move(ref), std::move(boardSlug), number, std::move(title), {}, std::nullopt};
}

std::optional<Workspace::Target> Workspace::Target::batch(const std::vector<Member>& members,
                                                          std::optional<Member> epic, std::string boardSlug) {
    if (members.empty()) return std::nullopt;
    const Member& first = members.front();
    // The target takes its ref, number and title from the first member, which is always kept
    // because `seen` starts empty.
    Target target = make(Kind::batch, first.ref, std::move(boardSlug), first.number, first.title);
    std::set<std::int64_t> seen;
    // Members are deduplicated by number, not by ref, and their order is kept: [A#1, B#2, C#1]
    // gives logs [A, B].
    for (const auto& member : members)
        if (seen.insert(member.number).second) target.logs.push_back(member);
    target.epic = std::move(epic);
    return target;
}

std::vector<std::string> Workspace::Target::refs() const {
    // A log or an epic yields only its own ref, so `covers` on it matches just that text.
    if (!isBatch()) return {ref};
    std::vector<std::string> out;
    for (const auto& log : logs) out.push_back(log.ref);
    if (epic) out.push_back(epic->ref);
    return out;
}

bool Workspace::Target::covers(std::string_view text) const {
    auto all = refs();
    return std::find(all.begin(), all.end(), text) != all.end();
}

std::string Workspace::Target::label() const {
    // Only logs are counted, never the epic. A batch of one log, like a log or an epic, shows the
    // bare ref.
    return logs.size() < 2 ? ref : ref + " +" + std::to_string(logs.size() - 1);
}

std::string Workspace::Target::subject() const {
    return logs.size() < 2 ? title : std::to_string(logs.size()) + " logs";
}

std::string Workspace::Target::tabTitle() const {
    if (!isBatch()) return title;
    // A batch of two logs with epic E-9 titled "Search" gives "+1 more · E-9 Search". With no
    // epic, the target's own title follows the prefix.
    std::string prefix = logs.size() < 2 ? "" : "+" + std::to_string(logs.size() - 1) + " more \u00B7 ";
    return prefix + (epic ? epic->ref + " " + epic->title : title);
}

Workspace::Target Workspace::Target::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a target");
    Target target;
    // A document without "kind" reads as a log.
    target.kind = Json::valueOr(value, "kind", Kind::log);
    target.ref = Json::required<std::string>(value, "ref");
    target.boardSlug = Json::required<std::string>(value, "boardSlug");
    target.number = Json::required<std::int64_t>(value, "number");
    target.title = Json::valueOr(value, "title", target.ref);
    // Logs or an epic that fail to read become empty or absent instead of failing the whole
    // target.
    target.logs = JsonFields::lenient(value, "logs", as<std::vector<Member>>).value_or(std::vector<Member>{});
    target.epic = JsonFields::lenient(value, "epic", as<Member>);
    // Repair step: ref, number and title stay as read, but logs and an epic survive only on a
    // batch that has logs. A batch without logs becomes a log and loses its epic.
    if (target.kind != Kind::batch) {
        target.logs.clear();
        target.epic.reset();
    } else if (target.logs.empty()) {
        target.kind = Kind::log;
        target.epic.reset();
    }
    return target;
}

Json::Value Workspace::Target::toJson() const {
    Json::Value out{{"kind", std::string(rawValue(kind))},
                    {"ref", ref},
                    {"boardSlug", boardSlug},
                    {"number", number},
                    {"title", title}};
    // Logs and the epic are written only for a batch, matching what `fromJson` keeps.
    if (isBatch()) {
        out["logs"] = Json::encode(logs);
        Json::put(out, "epic", epic);
    }
    return out;
}

// ---- workspaces ---------------------------------------------------------------

Workspace Workspace::make(std::string id, std::string projectID, std::optional<Target> target, std::string name,
                          Url directory, std::optional<std::string> branch, std::optional<std::string> base,
                          Backend backend, Date startedAt, std::vector<Pane> panes,
                          std::optional<std::string> selectedPane, Environment environment,
                          std::vector<GateRecord> gates) {
    // The selection starts empty so that the lookup below searches the panes already moved into
    // the workspace.
    Workspace workspace{std::move(id),
                        std::move(projectID),
                        std::move(target),
                        std::move(name),
                        std::move(directory),
                        std::move(branch),
                        std::move(base),
                        backend,
                        startedAt,
                        std::move(panes),
                        std::nullopt,
                        Launch::withoutSecrets(std::move(environment)),
                        std::move(gates)};
    // A selection that names no pane falls back to the first pane. With no panes it stays empty.
    if (selectedPane && workspace.pane(*selectedPane))
        workspace.selectedPane = std::move(selectedPane);
    else if (!workspace.panes.empty())
        workspace.selectedPane = workspace.panes.front().id;
    return workspace;
}

std::optional<std::string> Workspace::ref() const {
    if (!target) return std::nullopt;
    return target->ref;
}

std::string Workspace::title() const { return target ? target->title : name; }

Workspace Workspace::normalized() const {
    Workspace out = *this;
    std::set<std::string> seen;
    // The first pane with each id is kept and later ones are erased: ids [a, b, a] become [a, b].
    // Afterwards `seen` holds exactly the surviving ids.
    std::erase_if(out.panes, [&](const Pane& pane) { return !seen.insert(pane.id).second; });
    // A selection that is missing or names no surviving pane moves to the first pane, or to none.
    if (!out.selectedPane || !seen.contains(*out.selectedPane))
        out.selectedPane = out.panes.empty() ? std::nullopt : std::optional(out.panes.front().id);
    return out;
}

const Pane* Workspace::pane(std::string_view id) const {
    auto found = std::find_if(panes.begin(), panes.end(), [&](const Pane& p) { return p.id == id; });
    // The pointer points into `panes`, so any later insertion or erase can invalidate it, as with
    // any std::vector.
    return found == panes.end() ? nullptr : &*found;
}

// Reuses the const lookup. The cast only removes the const that `std::as_const` added to this
// non-const object.
Pane* Workspace::pane(std::string_view id) { return const_cast<Pane*>(std::as_const(*this).pane(id)); }

void Workspace::add(Pane newPane, std::optional<std::string> beside, bool selecting) {
    // The id is copied before `newPane` is moved into the vector.
    std::string id = newPane.id;
    auto at = panes.end();
    if (beside) {
        auto found = std::find_if(panes.begin(), panes.end(), [&](const Pane& p) { return p.id == *beside; });
        // A `beside` that names no pane leaves the insertion point at the end.
        if (found != panes.end()) at = found + 1;
    }
    panes.insert(at, std::move(newPane));
    // The new pane's id is not checked against the ids already present.
    if (selecting || !selectedPane) selectedPane = id;
}

void Workspace::remove(std::string_view id) {
    auto found = std::find_if(panes.begin(), panes.end(), [&](const Pane& p) { return p.id == id; });
    if (found == panes.end()) return;
    // This is read before erasing, because `found` is invalid afterwards.
    bool wasSelected = selectedPane == found->id;
    // `erase` returns the pane that slid into the removed one's place.
    auto next = panes.erase(found);
    if (!wasSelected) return;
    // For panes [a, b, c] with b selected, removing b selects c. Removing c while it is selected
    // selects b.
    if (next != panes.end())
        selectedPane = next->id;
    else if (!panes.empty())
        selectedPane = panes.back().id;
    else
        selectedPane.reset();
}

std::string Workspace::nextTitle(std::string_view base) const {
    auto taken = [&](const std::string& title) {
        return std::any_of(panes.begin(), panes.end(), [&](const Pane& p) { return p.title == title; });
    };
    std::string title(base);
    // With "Shell" and "Shell 2" taken this returns "Shell 3". If only "Shell 2" is taken, "Shell"
    // itself is returned.
    for (int n = 2; taken(title); ++n) title = std::string(base) + " " + std::to_string(n);
    return title;
}

Workspace Workspace::fromJson(const Json::Value& value) {
    JsonFields::requireObject(value, "a workspace");
    // A missing id, or one that does not read as a UUID, fails the read with a DecodeError naming
    // the key.
    auto required = [&](std::string_view key) {
        auto id = JsonFields::member(value, key, TarnJSON::uuid);
        if (!id) throw Json::DecodeError(std::string(key), "no value");
        return *id;
    };
    Workspace workspace;
    workspace.id = required("id");
    workspace.projectID = required("projectID");
    workspace.target = Json::optional<Target>(value, "target");
    workspace.name = Json::valueOr<std::string>(value, "name", "Terminal");
    workspace.directory = Json::required<Url>(value, "directory");
    workspace.branch = Json::optional<std::string>(value, "branch");
    workspace.base = Json::optional<std::string>(value, "base");
    workspace.backend = Json::valueOr(value, "backend", Backend::local);
    // A "startedAt" that is missing or unreadable gives a default Date.
    workspace.startedAt = JsonFields::member(value, "startedAt", TarnJSON::date).value_or(Date{});
    workspace.panes = Json::valueOr(value, "panes", std::vector<Pane>{});
    workspace.selectedPane = JsonFields::member(value, "selectedPane", TarnJSON::uuid);
    // The legacy "layout" tree is read only when no "selectedPane" was read.
    if (!workspace.selectedPane)
        if (const Json::Value* layout = Json::member(value, "layout"))
            workspace.selectedPane = legacyLayoutPane(*layout);
    workspace.environment = Launch::withoutSecrets(Json::valueOr(value, "environment", Environment{}));
    workspace.gates = Json::valueOr(value, "gates", std::vector<GateRecord>{});
    // `normalized` also replaces a selection, legacy or not, that names no pane that was read.
    return workspace.normalized();
}

Json::Value Workspace::toJson() const {
    Json::Value out = Json::Value::object();
    out["id"] = id;
    out["projectID"] = projectID;
    Json::put(out, "target", target);
    out["name"] = name;
    out["directory"] = directory.text;
    Json::put(out, "branch", branch);
    Json::put(out, "base", base);
    out["backend"] = std::string(rawValue(backend));
    out["startedAt"] = TarnJSON::encode(startedAt);
    out["panes"] = Json::encode(panes);
    Json::put(out, "selectedPane", selectedPane);
    // Secrets are stripped again on writing, so a secret put into `environment` after making or
    // reading is never written.
    out["environment"] = Json::encode(Launch::withoutSecrets(environment));
    out["gates"] = Json::encode(gates);
    return out;
}
