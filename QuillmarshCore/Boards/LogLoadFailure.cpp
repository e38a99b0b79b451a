/*
 * Sorts a failed log load into one of three kinds. `of` picks the kind, and the other members only
 * read it to give the page's title, an optional detail line and whether to offer a retry.
 */
#include "QuillmarshCore/Boards/LogLoadFailure.h"

#include "PennoakCore/Client/PennoakClient.h"

LogLoadFailure LogLoadFailure::of(const std::exception_ptr& error, bool signedIn) {
    // Being signed out outranks any error, so the error is not inspected at all.
    if (!signedIn) return {Kind::signedOut};
    if (!error) return {Kind::unreachable};
    // Rethrowing is how the exception_ptr's type is read. An APIError that is neither unauthorized
    // nor not found, or any other exception, falls through to unreachable.
    try {
        std::rethrow_exception(error);
    } catch (const APIError& failed) {
        if (failed.as<APIError::Unauthorized>()) return {Kind::signedOut};
        if (failed.as<APIError::NotFound>()) return {Kind::gone};
    } catch (...) {
    }
    return {Kind::unreachable};
}

std::string LogLoadFailure::title(std::string_view name) const {
    switch (kind) {
    case Kind::gone: return std::string(name) + " isn't on this board any more.";
    case Kind::signedOut: return "Sign in to read " + std::string(name) + ".";
    case Kind::unreachable: break;
    }
    return "Couldn't load " + std::string(name) + ". Check the connection.";
}

std::optional<std::string> LogLoadFailure::detail() const {
    switch (kind) {
    case Kind::gone: return "It was deleted or moved, or you're no longer a member of its board.";
    case Kind::signedOut: return "Quillmarsh is no longer signed in to Pennoak.";
    case Kind::unreachable: break;
    }
    return std::nullopt;
}

bool LogLoadFailure::retries() const { return kind == Kind::unreachable; }
