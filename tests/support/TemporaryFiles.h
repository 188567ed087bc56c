// The store writer's temporary files, as tests look for them and plant them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/FileSystem.h"
#include "store/StoreWriter.h"

namespace qz::test {

// The temporary files of the store file `store` that are in its folder now.
inline std::vector<std::filesystem::path> temporaryFilesOf(const std::filesystem::path& store)
{
    const std::u16string prefix = temporaryStorePrefix(store.u16string());
    const std::u16string_view prefixName = lastName(prefix);
    std::vector<std::filesystem::path> found;
    const auto folder = store.has_parent_path() ? store.parent_path() : std::filesystem::path(".");
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (isTemporaryName(prefixName, entry.path().filename().u16string()))
            found.push_back(entry.path());
    }
    return found;
}

// A name that a run's temporary file of `store` could have (`unique` its own
// part), to plant a leftover under.
inline std::filesystem::path temporaryNameOf(const std::filesystem::path& store,
                                             std::uint32_t unique = 0x5eed1234u)
{
    return std::filesystem::path(temporaryName(temporaryStorePrefix(store.u16string()), unique));
}

}  // namespace qz::test
