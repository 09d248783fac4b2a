#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

// The history file's path (APPDATA, else ~/.local/share; then VermikoWeryfikator/
// historia_weryfikacji.json). Creates the folder with its parents when missing.
QString history_file_path();

// The persistent list of past verdicts, newest first. Entries are kept exactly as read or
// added (members in their own order); every change rewrites the whole file at once.
class HistoryStore
{
public:
    static constexpr std::size_t LIMIT = 500;

    HistoryStore();

    void add(nlohmann::ordered_json entry);
    void clear();

    const QString path;
    const std::vector<nlohmann::ordered_json>& entries() const { return entries_; }

private:
    // Writes the whole list; a failure leaves the file as it was and is otherwise ignored.
    void write();

    std::vector<nlohmann::ordered_json> entries_;
    // A file that existed but could not be loaded is moved aside before it is first replaced.
    bool set_aside_pending_ = false;
};
