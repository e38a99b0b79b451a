#pragma once
// The user-defaults store: small named settings (flags, numbers, texts) that outlive a run of the
// application. Models receive one; none reaches for a shared store. Values are JSON values so that
// a store can keep any of them; the readers below say how a missing or mistyped value reads.
// Nothing secret belongs here: tokens and keys go to a vault.
//
// Stores are safe to use from several threads.
#include "Platform/JsonFwd.h"

class FolderClaim;

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

class SettingsStore {
public:
    virtual ~SettingsStore() = default;

    virtual std::optional<Json::Value> value(std::string_view key) const = 0;
    // Absent removes the key.
    virtual void setValue(std::string_view key, std::optional<Json::Value> value) = 0;

    // A missing key, or one that holds no Boolean, reads as false.
    bool boolean(std::string_view key) const;
    void setBoolean(std::string_view key, bool flag);
    // A missing key, or one that holds no whole number, reads as nothing.
    std::optional<std::int64_t> integer(std::string_view key) const;
    // A missing key, or one that holds no string, reads as nothing.
    std::optional<std::string> text(std::string_view key) const;
};

// A store that lives as long as the object: for tests, and for accounts that must persist nothing.
class MemorySettingsStore final : public SettingsStore {
public:
    MemorySettingsStore();
    ~MemorySettingsStore() override;

    std::optional<Json::Value> value(std::string_view key) const override;
    void setValue(std::string_view key, std::optional<Json::Value> value) override;

private:
    mutable std::mutex mutex_;
    std::unique_ptr<Json::Value> values_;  // an object of the settings; held apart so the header stays light
};

// A store kept in one JSON file (an object of the settings, pretty-printed with sorted keys),
// readable by its owner only. The file is read once, when the store is made: a missing file is an
// empty store, and a file that is no JSON object is moved aside (".unreadable-" and a time stamp)
// and the store starts empty; so does one it may not open, or one it can't move aside now (its
// folder may not be written, or this copy couldn't lock it): either is left where it is until the
// first change is written, which moves it aside first or throws why it can't. Every change
// rewrites the file atomically; a write that fails throws std::system_error and leaves the file as
// it was (the change stays in memory).
//
// Made with a claim on the file's folder (FolderClaim.h), the store reads and writes the file
// through the folder as it was claimed. When another copy of the application owns the folder, the
// store reads the file and never writes or moves it: every change stays in memory and throws
// std::system_error whose what() is the claim's `notSaving` sentence.
class JSONFileSettingsStore final : public SettingsStore {
public:
    explicit JSONFileSettingsStore(std::filesystem::path file, std::shared_ptr<const FolderClaim> claim = nullptr);
    ~JSONFileSettingsStore() override;

    std::optional<Json::Value> value(std::string_view key) const override;
    void setValue(std::string_view key, std::optional<Json::Value> value) override;

private:
    std::filesystem::path file_;
    std::shared_ptr<const FolderClaim> claim_;  // kept for the store's life
    bool reader_ = false;                       // the folder is another copy's: write nothing
    bool toMoveAside_ = false;                  // the file there is to be moved aside before a write
    mutable std::mutex mutex_;
    std::unique_ptr<Json::Value> contents_;  // an object of the settings; held apart so the header stays light
};
