#pragma once
// Moving files and folders to the person's trash instead of deleting them. An interface, so the
// desktop application can bring its own; `FreedesktopTrash` is the Linux one: the home trash of
// the freedesktop.org trash layout ($XDG_DATA_HOME/Trash, else ~/.local/share/Trash), an
// item in "files" with its ".trashinfo" record (original path, deletion time) in "info".
#include <filesystem>

class Trash {
public:
    virtual ~Trash() = default;
    // Moves `item` into the trash; throws std::system_error (naming the item) when it cannot, and
    // then leaves the item where it was.
    virtual void moveToTrash(const std::filesystem::path& item) = 0;
};

class FreedesktopTrash : public Trash {
public:
    explicit FreedesktopTrash(std::filesystem::path folder);  // the trash folder itself
    // The home trash of the calling user, from XDG_DATA_HOME or HOME.
    static FreedesktopTrash home();
    void moveToTrash(const std::filesystem::path& item) override;
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};
