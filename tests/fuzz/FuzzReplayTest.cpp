// The fuzz target bodies on every seed and on every input that once failed
// (regressions/), in the ordinary test builds, the sanitizer build included.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "FuzzTargets.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using Body = void (*)(const std::uint8_t*, std::size_t);

// Every input of the target's seed corpus and regressions; with `choices`,
// once for each value of its first byte as well.
std::size_t replay(const std::string& target, Body body, int choices = 0)
{
    std::size_t inputs = 0;
    for (const char* folder : {"corpus", "regressions"}) {
        std::filesystem::path dir = std::filesystem::path(QZ_FUZZ_DIR) / folder / target;
        if (!std::filesystem::exists(dir))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::string bytes = test::readBytes(entry.path());
            // A failing input aborts the test; its name is the last line before.
            std::fprintf(stderr, "input %s\n", entry.path().c_str());
            body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            for (int choice = 0; choice < choices && !bytes.empty(); ++choice) {
                bytes[0] = static_cast<char>(choice);
                body(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            }
            ++inputs;
        }
    }
    return inputs;
}

TEST(FuzzReplay, ExportOfEverySeedAndRegression)
{
    EXPECT_GE(replay("export", fuzz::exportStoreBytes), 10u);
}

TEST(FuzzReplay, ImportOfEverySeedAndRegression)
{
    // Each text with both styles, both writers and every read buffer.
    EXPECT_GE(replay("import", fuzz::importTextBytes, 16), 10u);
}

TEST(FuzzReplay, GpxImportOfEverySeedAndRegression)
{
    // Each file into both kinds of store, in both orders.
    EXPECT_GE(replay("gpx", fuzz::importGpxBytes, 4), 10u);
}

TEST(FuzzReplay, MapImportOfEverySeedAndRegression)
{
    // Each file as each format, into both kinds of store, in both orders.
    EXPECT_GE(replay("maps", fuzz::importMapBytes, 16), 10u);
}

}  // namespace
}  // namespace qz
