/*
 * Hands each libFuzzer input, as raw bytes and length, to qz::fuzz::importMapBytes; the entry
 * point itself returns 0 every time.
 */
#include "FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qz::fuzz::importMapBytes(data, size);
    return 0;
}
