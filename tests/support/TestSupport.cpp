/*
 * Provides helpers for the tests: a uniquely named temporary folder that removes itself and can
 * serve as the working folder, whole-file reading, writing and listing, a check of whether a store
 * file is held, hex conversion, and message texts with or without the detail that follows ":\n".
 */
#include "support/TestSupport.h"

#include "platform/FileSystem.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace qz::test {

TempDir::TempDir(bool enter)
{
    std::random_device random;
    auto base = std::filesystem::temp_directory_path();
    // `create_directory` returns false when the name already exists, so a name collision just
    // tries another random number, up to 100 times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("qztest-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate)) {
            path_ = candidate;
            break;
        }
    }
    if (path_.empty())
        throw std::runtime_error("no temporary folder");
    // The current folder is saved only when entered, and the destructor restores it only if it was
    // saved.
    if (enter) {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
}

// Restores the working folder first, then gives the owner full rights on the folder in case a test
// removed them, then removes it all; errors are ignored so the destructor never throws.
TempDir::~TempDir()
{
    std::error_code ignored;
    if (!previous_.empty())
        std::filesystem::current_path(previous_, ignored);
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// Lists names only, not recursively, and includes subfolders, so a leftover file or folder makes
// the set differ.
std::set<std::string> filesIn(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

std::string readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    // Binary mode keeps the bytes exactly as stored, with no newline translation.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Asks the native system for the store lock, ignoring any installed fake. Any failure counts as
// held, and a lock that succeeds is released so the check itself leaves nothing held.
bool storeFileIsHeld(const std::u16string& path)
{
    FileSystem& system = FileSystem::native();
    std::u16string target;
    FileSystem::Handle held = FileSystem::noHandle;
    SystemError error;
    if (!system.lockStore(path, target, held, error))
        return true;
    if (held != FileSystem::noHandle)
        system.close(held, error);
    return false;
}

std::string hexBytes(const std::string& hex)
{
    std::string bytes;
    std::istringstream in(hex);
    std::string pair;
    // Reads whitespace-separated tokens as hex. For example, "0A ff" gives the bytes 0x0A and
    // 0xFF. `std::stoi` throws on a token that is not hex.
    while (in >> pair)
        bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
    return bytes;
}

std::string toHex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    // Writes uppercase digits with spaces between bytes, so the bytes 0x0A and 0xFF give "0A FF".
    for (unsigned char b : bytes) {
        if (!hex.empty())
            hex += ' ';
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

std::vector<Message> deviceMessages(std::vector<Message> messages)
{
    for (Message& message : messages) {
        // Cuts at the first ":\n", so "Can't open File:\ndetail" becomes "Can't open File". Texts
        // without that sequence stay whole.
        const auto cut = message.text.find(u":\n");
        if (cut != std::u16string::npos)
            message.text.resize(cut);
    }
    return messages;
}

std::vector<std::u16string> MessageRecorder::deviceTexts() const
{
    std::vector<std::u16string> result;
    // Uses the trimmed texts, while `texts` below returns them in full.
    for (const auto& m : deviceMessages(messages))
        result.push_back(m.text);
    return result;
}

std::vector<std::u16string> MessageRecorder::texts() const
{
    std::vector<std::u16string> result;
    for (const auto& m : messages)
        result.push_back(m.text);
    return result;
}

}  // namespace qz::test
