// The real thing instead of injected faults: a memory card that fills up
// during an export, and a store folder that cannot be written during an
// import. Both mount a small tmpfs in the test's device folder, which needs
// root (and a system that lets it mount); elsewhere they are skipped.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "convert/Export.h"
#include "convert/Import.h"
#include "platform/Message.h"
#include "platform/Text.h"
#include "reliability/Device.h"
#include "support/TestSupport.h"

namespace qz {
namespace {

using test::DeviceRoot;
using test::Message;
using test::MessageRecorder;
using test::readBytes;
using test::writeBytes;

// A tmpfs mounted on a folder for as long as it lives.
class Tmpfs {
public:
    Tmpfs(const std::filesystem::path& folder, const std::string& options) : folder_(folder)
    {
        if (geteuid() != 0) {
            why_ = "mounting a tmpfs needs root";
        } else if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            why_ = std::string("mount failed: ") + std::strerror(errno);
        } else {
            mounted_ = true;
        }
    }
    ~Tmpfs()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    Tmpfs(const Tmpfs&) = delete;
    Tmpfs& operator=(const Tmpfs&) = delete;

    // Why it is not mounted, or nothing.
    const std::optional<std::string>& whyNot() const { return why_; }

    bool makeReadOnly()
    {
        return ::mount(nullptr, folder_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::filesystem::path folder_;
    bool mounted_ = false;
    std::optional<std::string> why_;
};

// Runs a command as the dialog's click handler does.
template <typename Command>
std::vector<Message> asTheDialog(Command command)
{
    MessageRecorder recorder;
    try {
        command();
    } catch (...) {
        reportFailure();
    }
    return recorder.messages;
}

TEST(RealDisk, TheMemoryCardFillsUpDuringAnExport)
{
    DeviceRoot device;
    // An address book of some 300 KB of text; the card holds 64 KB.
    const auto source = device.path() / "source.csv";
    writeBytes(source, test::realisticText(DataSet::AddressBook, 3000, DecimalStyle::comma));
    const auto storePath = device.storeFile(DataSet::AddressBook);
    {
        RecordList records;
        MessageRecorder recorder;
        ASSERT_TRUE(show(importToStoreFile(source.u16string(), storePath.u16string(),
                                      StoreKind::destinationBodies, DecimalStyle::comma, records)));
    }
    const std::string store = readBytes(storePath);
    const auto completePath = device.path() / "complete.csv";
    ASSERT_TRUE(asTheDialog([&] { show(exportStoreFile(storePath.u16string(), completePath.u16string(), DecimalStyle::comma)); }).empty());
    const std::string complete = readBytes(completePath);
    ASSERT_GT(complete.size(), 4 * 65536u);

    Tmpfs card(device.card(), "size=64k");
    if (card.whyNot())
        GTEST_SKIP() << *card.whyNot();
    auto messages = asTheDialog([] { show(exportCommand(DataSet::AddressBook, DecimalStyle::comma)); });

    EXPECT_EQ(messages, (std::vector<Message>{{u"Disk full while accessing \\sdmmc disk\\AddressBook.csv.",
                                               MessageKind::error}}));
    // What fit is the export's beginning: whole lines, unless the system
    // took only part of the last piece.
    const auto textPath = device.textFile(DataSet::AddressBook);
    std::string text = readBytes(textPath);
    EXPECT_GT(text.size(), 0u);
    EXPECT_LE(text.size(), 65536u);
    EXPECT_EQ(complete.substr(0, text.size()), text);
    std::cout << text.size() << " bytes fit on the card, "
              << (text.ends_with("\r\n") ? "whole lines" : "the last line cut") << "\n";
    EXPECT_TRUE(test::isFree(textPath));
    EXPECT_TRUE(test::isFree(storePath));
    EXPECT_EQ(readBytes(storePath), store);
    EXPECT_EQ(test::filesIn(device.card()), std::set<std::string>{"AddressBook.csv"});
}

TEST(RealDisk, AReadOnlyStoreFolderDuringAnImport)
{
    DeviceRoot device;
    Tmpfs flash(device.flash(), "size=1m");
    if (flash.whyNot())
        GTEST_SKIP() << *flash.whyNot();
    for (const DataSetInfo& info : dataSets) {
        writeBytes(device.storeFile(info.dataSet), "the old store file of " + toUtf8(info.label));
        writeBytes(device.textFile(info.dataSet), test::realisticText(info.dataSet, 200, DecimalStyle::comma));
    }
    ASSERT_TRUE(flash.makeReadOnly()) << std::strerror(errno);
    const auto before = test::filesIn(device.flash());

    for (const DataSetInfo& info : dataSets) {
        SCOPED_TRACE(std::string(info.label.begin(), info.label.end()));
        auto messages = asTheDialog([&] { show(importCommand(info.dataSet, DecimalStyle::comma)); });
        EXPECT_EQ(test::deviceMessages(messages), (std::vector<Message>{{u"Can't open File", MessageKind::warning}}));
        EXPECT_EQ(readBytes(device.storeFile(info.dataSet)),
                  "the old store file of " + toUtf8(info.label));
        EXPECT_TRUE(test::isFree(device.storeFile(info.dataSet)));
        EXPECT_TRUE(test::isFree(device.textFile(info.dataSet)));
    }
    EXPECT_EQ(test::filesIn(device.flash()), before);
}

// The store folder fills up during an import: the dialog says "Error
// Writing File" as the device does; qzconv adds the system's cause, naming
// the store file. Either way the old store file stays and nothing is left.
TEST(RealDisk, TheStoreFolderFillsUpDuringAnImport)
{
    DeviceRoot device;
    const auto storePath = device.storeFile(DataSet::AddressBook);
    const auto textPath = device.textFile(DataSet::AddressBook);
    Tmpfs flash(device.flash(), "size=64k");
    if (flash.whyNot())
        GTEST_SKIP() << *flash.whyNot();
    writeBytes(storePath, "");
    writeBytes(textPath, test::realisticText(DataSet::AddressBook, 3000, DecimalStyle::comma));
    auto messages = asTheDialog([] { show(importCommand(DataSet::AddressBook, DecimalStyle::comma)); });
    EXPECT_EQ(messages, (std::vector<Message>{{u"Error Writing File", MessageKind::warning}}));
    EXPECT_EQ(readBytes(storePath), "");

    auto run = test::runProgram({test::qzconvPath(), "import", "--set", "addressbook",
                                 textPath.string(), storePath.string()},
                                60);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error Writing File: Disk full while accessing " + storePath.string() + ".\n");
    EXPECT_EQ(readBytes(storePath), "");
    EXPECT_EQ(test::filesIn(device.flash()), std::set<std::string>{storePath.filename().string()});
}

}  // namespace
}  // namespace qz
