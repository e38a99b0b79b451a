#pragma once
// Which running copy of the application may write a folder of its own files. Two copies that both
// rewrite whole files there lose one side's changes without a word, so only one of them writes:
// the first to claim the folder holds an exclusive advisory lock (flock) on "owner.lock" inside
// it, and every later copy's claim is a reader's, which may read the folder's files and writes
// none of them, saying `notSaving` instead.
//
// Within one process every claim on a folder is the same object: the stores of one copy share it
// and never shut each other out. The lock is held, through a descriptor closed on exec (so no
// program the owner starts keeps it), for as long as any of the process's claims on the folder
// lives; once the last goes, the next claim tries again. A reader stays a reader for its life,
// even after the owner quits: what it holds in memory may be older than the files by then.
//
// A lock file that can't be opened or locked for another reason (a read-only disk, a full one)
// refuses no one: the stores' own writes then fail and say why in their own sentences.
#include "Platform/FileDescriptor.h"

#include <filesystem>
#include <memory>
#include <string_view>
#include <system_error>

class FolderClaim {
public:
    // This process's claim on `folder`, taken the first time it is asked for. Safe from any thread.
    static std::shared_ptr<const FolderClaim> claim(const std::filesystem::path& folder);

    FolderClaim(const FolderClaim&) = delete;
    FolderClaim& operator=(const FolderClaim&) = delete;

    const std::filesystem::path& folder() const { return folder_; }
    // Another copy of the application holds the folder: read it, write nothing.
    bool readOnly() const { return readOnly_; }

    // What a reader says in place of saving, where each store puts its sentences.
    static constexpr std::string_view notSaving =
        "Another copy of the app is using this data, so nothing changed here will be saved.";
    // The same as an error, for stores whose writes report by throwing std::system_error: its
    // what() is `notSaving` alone.
    static std::error_code refusal();

private:
    FolderClaim(std::filesystem::path folder, FileDescriptor lock, bool readOnly);

    std::filesystem::path folder_;
    FileDescriptor lock_;  // holds the lock while the claim lives; none for a reader
    bool readOnly_;
};
