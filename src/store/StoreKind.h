// The two kinds of store file.
#pragma once

namespace qz {

// What a store file's records are: destination bodies (the address book
// and the last destinations) or tour-book records.
enum class StoreKind { destinationBodies, tourBookRecords };

}  // namespace qz
