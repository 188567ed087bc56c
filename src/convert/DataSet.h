// The three data sets of the device, each with its label, its two files and
// the kind of its store records. The dialog's buttons for them are in
// app/DialogTemplate102.h.
#pragma once

#include <array>
#include <string_view>

#include "store/StoreKind.h"

namespace qz {

enum class DataSet { AddressBook, LastDestinations, TourBook };

struct DataSetInfo {
    DataSet dataSet;
    std::u16string_view label;
    std::u16string_view storePath;     // device path of the store file
    std::u16string_view exchangePath;  // device path of the text file
    StoreKind kind;
};

inline constexpr std::array<DataSetInfo, 3> dataSets = {{
    {DataSet::AddressBook, u"AddressBook", u"\\ResidentFlash\\Navigation\\Favorites.dat",
     u"\\sdmmc disk\\AddressBook.csv", StoreKind::destinationBodies},
    {DataSet::LastDestinations, u"LastDestinations",
     u"\\ResidentFlash\\Navigation\\LastDestinationsManager.dat",
     u"\\sdmmc disk\\LastDestinations.csv", StoreKind::destinationBodies},
    {DataSet::TourBook, u"TourBook", u"\\ResidentFlash\\Navigation\\TourBookManager.dat",
     u"\\sdmmc disk\\TourBook.csv", StoreKind::tourBookRecords},
}};

constexpr const DataSetInfo& dataSetInfo(DataSet dataSet)
{
    return dataSets[static_cast<std::size_t>(dataSet)];
}

}  // namespace qz
