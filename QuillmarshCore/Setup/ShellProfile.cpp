/*
 * Puts PENNOAK_MCP_KEY into new terminals through a key file and one marked profile line.
 * `profile` picks the login shell's file. `install` follows a symbolic link to the file it names,
 * reads it, and asks `edited` whether to append, replace or leave the marked line. It also checks
 * the key file's org line before writing the key file and then the profile. `uninstall` reverses
 * this with `removed` and deletes the key file. Every match of our line goes through `isOurs` and
 * the marker, and every org comparison goes through `orgLine`. `warning` and `result` turn paths
 * into "~/" sentences.
 */
#include "QuillmarshCore/Setup/ShellProfile.h"

#include "Platform/Files.h"
#include "Platform/Text.h"
#include "QuillmarshCore/Agents/TerminalCommand.h"
#include "QuillmarshCore/Git/Paths.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

namespace ShellProfile {
namespace {

constexpr std::string_view variable = "PENNOAK_MCP_KEY";

std::vector<std::string> lines(std::string_view text) {
    auto pieces = Text::allPieces(text, '\n');
    return {pieces.begin(), pieces.end()};
}

std::string joinedLines(const std::vector<std::string>& pieces) { return Text::joined(pieces, "\n"); }

// A line is ours by its ending alone, so `edited` and `removed` still find our line after the
// quoted path before the marker changes.
bool isOurs(std::string_view line) { return line.ends_with(marker); }

// The file the profile stands for: a symbolic link's fully resolved target, else the profile.
std::pair<std::filesystem::path, std::optional<std::filesystem::path>>
editedFile(const std::filesystem::path& profile) {
    // A plain file, or a missing one, is edited in place, and the second member stays empty. For a
    // link, both members are the resolved target, and the second tells the caller a link was
    // followed.
    if (!isLink(profile)) return {profile, std::nullopt};
    std::error_code error;
    auto target = std::filesystem::weakly_canonical(profile, error);
    if (error) target = Paths::canonical(profile);
    return {target, target};
}

}

std::filesystem::path keyFile(const std::filesystem::path& support) { return support / std::string(keyFileName); }

std::optional<Target> profile(const std::optional<std::string>& shell, const std::filesystem::path& home,
                              const std::optional<std::string>& zdotdir,
                              const std::function<bool(const std::filesystem::path&)>& exists) {
    // Only the last path component counts, so "/usr/local/bin/bash" picks bash. With no shell
    // given, "/bin/zsh" is used.
    auto name = std::filesystem::path(shell.value_or("/bin/zsh")).filename().string();
    if (name == "zsh") {
        // A relative ZDOTDIR is ignored, and the home folder is used instead.
        auto folder = zdotdir && zdotdir->starts_with("/") ? std::filesystem::path(*zdotdir) : home;
        auto file = folder / ".zshrc";
        return Target{file, !exists(file)};
    }
    if (name == "bash") {
        // The order is bash's login-shell order, so the line goes into the file bash will actually
        // read. If none of them exists, `creates` is set on a new ".bash_profile".
        for (const char* candidate : {".bash_profile", ".bash_login", ".profile"})
            if (exists(home / candidate)) return Target{home / candidate, false};
        return Target{home / ".bash_profile", true};
    }
    return std::nullopt;
}

std::string sourceLine(const std::filesystem::path& keyFile) {
    auto quoted = TerminalCommand::quote(keyFile.string());
    // The `-f` test lets the shell start quietly when the key file is missing. The marker follows
    // after two spaces so `isOurs` can recognise the line.
    return "if [ -f " + quoted + " ]; then . " + quoted + "; fi  " + std::string(marker);
}

std::string orgLine(std::string_view org) {
    std::string out;
    // The same filter is used for writing the org line and for every comparison with it, so a
    // round trip matches. For example, "acme corp!" is kept as "acmecorp".
    for (auto character : Text::characters(org)) {
        // Letters and numbers of any script, by their first scalar; a cluster that is not one is dropped.
        if (character == "_" || character == "-" || Text::isLetter(character) || Text::isNumber(character))
            out += character;
    }
    return out;
}

std::string keyFileText(const SetupSecret& key, std::string_view org) {
    // `make` only admits letters, digits, "_", "-" and ".", so no quote in the key can end the
    // single-quoted value early.
    return "# Written by Quillmarsh: your Pennoak MCP key, for Codex. Readable by you only.\n"
           "# org: " +
           orgLine(org) + "\nexport PENNOAK_MCP_KEY='" + key.value() + "'\n";
}

std::optional<std::string> keyFileOrg(const std::filesystem::path& keyFile) {
    // Reading stops at 64 KiB. The first "# org: " line wins, and 7 is that prefix's length.
    auto text = Files::read(keyFile, 64 * Files::KiB);
    if (!text) return std::nullopt;
    for (const auto& line : lines(*text))
        if (line.starts_with("# org: ")) return line.substr(7);
    return std::nullopt;
}

bool keyFileNames(const std::filesystem::path& keyFile, std::string_view org) {
    auto named = keyFileOrg(keyFile);
    // The stored line is already in `orgLine` form, so the raw `org` is filtered the same way
    // before comparing. Without this, an id with a space would never match its own file.
    return named && *named == orgLine(org);
}

void writeKeyFile(const SetupSecret& key, std::string_view org, const std::filesystem::path& keyFile) {
    auto folder = keyFile.parent_path();
    // Mode 0700 is set only on a folder this call creates. The mode of an existing folder is left
    // as it is.
    if (!folder.empty() && !std::filesystem::exists(folder)) {
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    }
    Files::writeAtomically(keyFile, keyFileText(key, org), 0600);
}

bool syncKey(const SetupSecret& key, std::string_view org, const std::filesystem::path& keyFile) {
    // A missing key file or another org's file is left untouched and gives false. This lets a new
    // key be pushed only where this org already installed one.
    if (!std::filesystem::exists(keyFile) || !keyFileNames(keyFile, org)) return false;
    writeKeyFile(key, org, keyFile);
    return true;
}

bool setsVariable(std::string_view line) {
    auto trimmed = Text::trimmedSpaces(line);
    // Comment lines and our own marked line never count as the person setting the variable.
    if (trimmed.starts_with("#") || isOurs(line)) return false;
    for (std::string_view prefix : {"export ", "typeset -x ", "typeset -gx ", "declare -x ", "declare -gx "}) {
        if (!trimmed.starts_with(prefix)) continue;
        std::string_view rest(trimmed);
        rest.remove_prefix(prefix.size());
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        if (!rest.starts_with(variable)) return false;
        auto after = rest.substr(variable.size());
        return after.empty() || after.front() == ' ' || after.front() == ';' || after.front() == '=';
    }
    // A bare assignment without a keyword also counts.
    return trimmed.starts_with(std::string(variable) + "=");
}

Edit edited(std::string_view text, const std::filesystem::path& keyFile) {
    auto line = sourceLine(keyFile);
    auto pieces = lines(text);
    // Our marked line is looked for first, so a profile holding it is updated even when another
    // line also sets the variable. Only the first marked line is rewritten.
    for (auto& piece : pieces) {
        if (!isOurs(piece)) continue;
        if (piece == line) return {Edit::Kind::unchanged, {}};
        piece = line;
        return {Edit::Kind::updated, joinedLines(pieces)};
    }
    for (const auto& piece : pieces)
        if (setsVariable(piece)) return {Edit::Kind::theirs, {}};
    // When appending, a missing final newline is added, then one empty separator line. So "a"
    // becomes "a", an empty line, the line; empty text becomes just the line and a newline.
    std::string out(text);
    if (!out.empty() && !out.ends_with('\n')) out += '\n';
    if (!out.empty()) out += '\n';
    out += line + "\n";
    return {Edit::Kind::updated, out};
}

std::optional<std::string> removed(std::string_view text) {
    auto pieces = lines(text);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (!isOurs(pieces[i])) continue;
        bool restEmpty = true;
        // The check is true only when every line after ours is empty.
        for (std::size_t j = i + 1; j < pieces.size(); ++j) restEmpty = restEmpty && pieces[j].empty();
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
        // When our line is last apart from empty lines and follows an empty line, that empty line
        // goes too, which undoes the separator `edited` adds when appending.
        if (restEmpty && i > 0 && pieces[i - 1].empty())
            pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i - 1));
        return joinedLines(pieces);
    }
    return std::nullopt;
}

bool isLink(const std::filesystem::path& path) { return Paths::kind(path) == Paths::Kind::symlink; }

void write(std::string_view text, const std::filesystem::path& file, bool existing, mode_t newPermissions) {
    mode_t mode = newPermissions;
    if (existing) {
        struct stat info;
        if (::stat(file.c_str(), &info) != 0)
            throw std::system_error(errno, std::generic_category(),
                                    "Couldn't read the permissions of " + file.string());
        // An existing file keeps all of its permission bits, including the setuid, setgid and
        // sticky bits. The mask 07777 drops only the file-type bits.
        mode = info.st_mode & 07777;
    }
    Files::writeAtomically(file, text, mode);
    // The temporary file was created under the process's umask; the mode is set once more on the
    // path, as the file system now holds it.
    if (::chmod(file.c_str(), mode) != 0)
        throw std::system_error(errno, std::generic_category(), "Couldn't set the permissions of " + file.string());
}

std::string shown(const std::filesystem::path& file, const std::filesystem::path& home) {
    auto path = Paths::standardized(file.string());
    auto folder = Paths::standardized(home.string());
    // The "/" after the folder stops "/home/ab/x" from counting as inside "/home/a". With home
    // "/home/a", the path "/home/a/.zshrc" is shown as "~/.zshrc".
    if (path.starts_with(folder + "/")) return "~/" + path.substr(folder.size() + 1);
    return path;
}

Installed install(const SetupSecret& key, std::string_view org, const std::filesystem::path& keyFile,
                  const std::filesystem::path& profile, bool replacing) {
    // The resolved file is read and written, while the returned `Installed` keeps the profile path
    // as given.
    auto [file, linkedTo] = editedFile(profile);
    bool existing = std::filesystem::exists(file);
    std::string text;
    if (existing) {
        // Reading is capped at 16 MiB. An unreadable or non-UTF-8 profile throws here, whereas
        // `uninstall` skips it.
        auto read = Files::read(file, 16 * Files::MiB);
        if (!read || !Text::isValidUtf8(*read))
            throw std::system_error(std::make_error_code(std::errc::illegal_byte_sequence),
                                    "Couldn't read " + file.string() + " as text");
        text = std::move(*read);
    }
    auto edit = edited(text, keyFile);
    // A profile that sets the variable itself ends the call before the key file is touched.
    if (edit.kind == Edit::Kind::theirs) return {edit, profile, linkedTo, std::nullopt};
    if (!replacing && std::filesystem::exists(keyFile)) {
        // A key file with no org line counts as "", which differs from any non-empty org form. The
        // result then carries "" as the other org.
        auto named = keyFileOrg(keyFile).value_or("");
        if (named != orgLine(org)) return {Edit{}, profile, linkedTo, named};
    }
    // The key file is written before the profile, so if writing it throws, the profile has not
    // been changed. An unchanged edit still refreshes the key file.
    writeKeyFile(key, org, keyFile);
    if (edit.kind == Edit::Kind::updated) write(edit.text, file, existing, 0644);
    return {edit, profile, linkedTo, std::nullopt};
}

void uninstall(const std::filesystem::path& keyFile, const std::filesystem::path& profile) {
    auto file = editedFile(profile).first;
    // An unreadable profile, or one that is not UTF-8, is skipped without an error.
    if (auto text = Files::read(file, 16 * Files::MiB); text && Text::isValidUtf8(*text))
        if (auto rest = removed(*text)) write(*rest, file, true, 0644);
    std::error_code error;
    // A key file that is already gone is not an error. Only a failed removal that reports an error
    // code throws.
    if (std::filesystem::exists(keyFile, error) && !std::filesystem::remove(keyFile, error) && error)
        throw std::system_error(error, "Couldn't remove " + keyFile.string());
}

std::string warning(const std::filesystem::path& profile, const std::filesystem::path& keyFile,
                    const std::filesystem::path& home) {
    auto shownProfile = shown(profile, home);
    return "Quillmarsh will keep your Pennoak key in " + shown(keyFile, home) +
           ", readable by you only, and add one line to " + shownProfile +
           " that loads it, so Codex finds $PENNOAK_MCP_KEY in any terminal. The key itself is never written into " +
           shownProfile + ". Every program your shell starts can read the variable. You can take it out at any time.";
}

std::string result(const Installed& installed, const std::filesystem::path& home) {
    auto profile = shown(installed.profile, home);
    // The other-org case is checked first because its `edit` is a default one, which would
    // otherwise read as a plain success.
    if (installed.otherOrg)
        return "Your shell already loads the Pennoak key of another org. Its variable holds one key, so Quillmarsh "
               "left "
               "it as it is. Replace it with this org's key?";
    if (installed.edit.kind == Edit::Kind::theirs)
        return profile + " already sets $PENNOAK_MCP_KEY itself, so Quillmarsh left it as it is.";
    auto sentence = "Open a new terminal: " + profile + " now loads your Pennoak key for Codex.";
    // `linkedTo` is set only when the profile was a symbolic link.
    if (installed.linkedTo)
        sentence += " Your " + profile + " points to " + shown(*installed.linkedTo, home) +
                    ", so the line went there (only the line that loads the key, never the key).";
    return sentence;
}

}
