#pragma once
// Which running copy of the application may write a folder of its own files. Two copies that both
// rewrite whole files there lose one side's changes without a word, so only one of them writes:
// the first to claim the folder holds an exclusive advisory lock (flock) on the folder itself,
// opened as a folder, and every later copy's claim is a reader's, which may read the folder's
// files and writes none of them, saying `notSaving` instead. A folder's lock can't be removed,
// replaced by a link or have its modes taken away while the owner runs, as a lock file could.
//
// Copies from before the folder was locked locked the file "owner.lock" in it instead. The owner
// locks that file too, when it can open it as a regular file (making it when missing, never through
// a link), so such a copy started meanwhile reads; and a copy that finds the file held by one reads.
// A lock file it can't open or lock for any other reason is passed over: only the folder decides
// between copies of today. The file is never removed, since an older copy may hold it.
//
// Within one process every claim on a folder is the same object: the stores of one copy share it
// and never shut each other out, whatever path leads them there. The lock is held, through a
// descriptor closed on exec (so no program the owner starts keeps it), for as long as any of the
// process's claims on the folder lives; once the last goes, the next claim tries again. A reader
// stays a reader for its life, even after the owner quits: what it holds in memory may be older
// than the files by then.
//
// The stores read and write the folder through the descriptor opened at the claim
// (`folderToRead`, `folderToWrite`), so a folder swapped for a link afterwards is not followed:
// the folder claimed is the one written. A copy that can't open or lock the folder for a reason
// other than another copy (a full lock table, a file system without folder locks) owns nothing
// and writes nothing: each store's writes fail and say why in the store's own sentences.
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

    // The folder through which a store with `claim` (none: a store whose files are found by their
    // paths) reads a file of it, for the Files forms that take a folder: the folder as this copy
    // opened it at the claim, or AT_FDCWD (the file's own path) without a claim or when the folder
    // couldn't be opened.
    static int folderToRead(const FolderClaim* claim);
    // The same for writing, which only the owner does. Throws std::system_error when this copy may
    // not write in the folder: `refusal()` for a reader, else why the folder couldn't be opened or
    // locked, naming it.
    static int folderToWrite(const FolderClaim* claim);
    // Whether `folder` is the descriptor a claim of this process reads and writes through, and the
    // folder was claimed at `path` as written (a folder swapped for a link since was still claimed
    // there). For the Files forms that take a folder, which find only a file of the folder claimed.
    static bool claimedAt(int folder, const std::filesystem::path& path);

    // What a reader says in place of saving, where each store puts its sentences.
    static constexpr std::string_view notSaving =
        "Another copy of the app is using this data, so nothing changed here will be saved.";
    // The same as an error, for stores whose writes report by throwing std::system_error: its
    // what() is `notSaving` alone.
    static std::error_code refusal();

private:
    // Why a claim that isn't a reader's can't write: which step failed, and the error number.
    enum class Step { none, opening, locking };
    FolderClaim(std::filesystem::path folder, FileDescriptor opened, FileDescriptor olderLock, bool readOnly,
                Step failed, int error);

    std::filesystem::path folder_;
    FileDescriptor opened_;     // the folder as claimed (locked by the owner); none when it couldn't be opened
    FileDescriptor olderLock_;  // "owner.lock", held against copies that lock only it
    bool readOnly_;
    Step failed_;  // none: the owner, or a reader
    int error_;
};
