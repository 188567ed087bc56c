// The bodies of the fuzz targets, shared by the libFuzzer executables and by
// the test that replays the seed corpora and every input that once failed.
// Each returns normally or aborts with a description on standard error.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::fuzz {

// Store bytes exported to memory under both decimal styles, one of them
// through tiny buffers; the exported text is imported again.
void exportStoreBytes(const std::uint8_t* data, std::size_t size);

// Text bytes imported to memory: the first byte picks the decimal style,
// the store writer and the read buffer, the rest is the text. The store
// written must export again without a message, and that export must import
// again to the same records.
void importTextBytes(const std::uint8_t* data, std::size_t size);

// GPX bytes imported: the first byte picks the tour book (bit 0) and the
// coordinate order (bit 1), the rest is the GPX. What is read must write as
// GPX again and read back to the same records; what is refused says why.
void importGpxBytes(const std::uint8_t* data, std::size_t size);

// KML, KMZ or GeoJSON bytes read (MapFuzzTarget.cpp): the first byte picks
// the format (bits 0 and 1: KML, KMZ, GeoJSON), the tour book (bit 2) and
// the coordinate order (bit 3), the rest is the file. What is read must
// write in the same format again and read back to the same records; what is
// refused says that nothing was written.
void importMapBytes(const std::uint8_t* data, std::size_t size);

}  // namespace qz::fuzz
