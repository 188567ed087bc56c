// Helpers shared by the tests: a temporary folder, files as byte strings,
// and a message presenter that records what would have been shown.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/Message.h"

namespace qz::test {

// A fresh folder below the system's temporary folder, removed with its
// contents at the end of the test. With `enter`, it is also the current
// directory (the device's root for device paths) until the end of the test.
class TempDir {
public:
    explicit TempDir(bool enter = false);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

std::string readBytes(const std::filesystem::path& path);
// The names of the entries of a folder.
std::set<std::string> filesIn(const std::filesystem::path& folder);
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

// True when the store file at `path` is held by somebody, so that the first
// step of replacing it (FileSystem::lockStore) fails; false when that step
// takes it, which is let go again at once.
bool storeFileIsHeld(const std::u16string& path);

// Bytes written as hex pairs, e.g. "CB 10 00 00".
std::string hexBytes(const std::string& hex);
std::string toHex(const std::string& bytes);

struct Message {
    std::u16string text;
    MessageKind kind;
    bool operator==(const Message&) const = default;
};

// `messages` with what a PC adds after a device's text cut off (see
// MessageRecorder::deviceTexts).
std::vector<Message> deviceMessages(std::vector<Message> messages);

// Records every showMessage call for as long as it lives.
class MessageRecorder : public MessagePresenter {
public:
    MessageRecorder() : previous_(installMessagePresenter(this)) {}
    ~MessageRecorder() override { installMessagePresenter(previous_); }
    void present(std::u16string_view text, MessageKind kind) override
    {
        messages.push_back({std::u16string(text), kind});
    }
    std::vector<std::u16string> texts() const;
    // The texts as the device shows them: what a PC adds after a device's
    // text (the file and the cause, from ":\n" on) cut off. For tests of
    // which message comes, where the file and cause are tested elsewhere.
    std::vector<std::u16string> deviceTexts() const;

    std::vector<Message> messages;

private:
    MessagePresenter* previous_;
};

}  // namespace qz::test
