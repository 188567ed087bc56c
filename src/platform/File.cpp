/*
 * Owns a platform handle for File and sends every operation through FileSystem::current() at the
 * time of the call, so a file system that a test installs sees each later call, on files opened
 * before it too. Failed calls become FileError through raise(), except open, which reports by its
 * return value and an optional FileFailure. The name helpers build and recognise temporary file
 * names.
 */
#include "platform/File.h"

namespace qz {

namespace {
FileSystem* installed = nullptr;
}

std::u16string_view lastName(std::u16string_view path)
{
    // Either separator counts, so "a/b\\c" gives "c"; with none the whole path comes back, and a
    // path ending in a separator gives an empty name.
    const auto slash = path.find_last_of(u"/\\");
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::u16string temporaryName(std::u16string_view prefix, std::uint32_t unique)
{
    std::u16string name(prefix);
    name += u'.';
    // Eight hex digits, most significant first with leading zeros kept: unique 255 gives
    // "000000ff", so prefix "s" yields "s.000000ff.tmp".
    for (int shift = 28; shift >= 0; shift -= 4)
        name += u"0123456789abcdef"[(unique >> shift) & 0xFu];
    name += u".tmp";
    return name;
}

bool isTemporaryName(std::u16string_view prefixName, std::u16string_view name)
{
    constexpr std::u16string_view suffix = u".tmp";
    if (prefixName.empty() || !name.starts_with(prefixName) || !name.ends_with(suffix))
        return false;
    const std::u16string_view middle =
        name.substr(prefixName.size(), name.size() - prefixName.size() - suffix.size());
    if (middle.empty())
        return true;  // the one name of earlier versions
    // Otherwise the middle must be a dot and exactly eight lowercase hex digits, as temporaryName
    // writes them: for prefixName "s", "s.000000ff.tmp" matches but "s.000000FF.tmp" and
    // "s.ff.tmp" do not.
    if (middle.size() != 9 || middle.front() != u'.')
        return false;
    for (char16_t unit : middle.substr(1)) {
        if (!((unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f')))
            return false;
    }
    return true;
}

FileSystem& FileSystem::current()
{
    return installed ? *installed : native();
}

FileSystem* FileSystem::install(FileSystem* replacement)
{
    FileSystem* previous = installed;
    // Returning the previous one lets a test restore it; nullptr makes current() fall back to
    // native().
    installed = replacement;
    return previous;
}

File::~File()
{
    if (handle_ != FileSystem::noHandle && closeOnDestroy_) {
        // A failed close while unwinding is not reported: nothing depends on it.
        SystemError ignored;
        FileSystem::current().close(handle_, ignored);
    }
}

void File::raise(const SystemError& error, std::u16string fileName)
{
    throw FileError(FileFailure{error.cause, error.code, std::move(fileName)});
}

bool File::open(std::u16string_view path, std::uint32_t mode, FileFailure* failure)
{
    // Any handle still held is closed and the state cleared first; path_ is set before the attempt
    // so a failure can name it, and it keeps that path even when open fails.
    abort();
    handle_ = FileSystem::noHandle;
    closeOnDestroy_ = false;
    path_.assign(path);

    auto access = (mode & modeWrite) ? FileSystem::Access::write : FileSystem::Access::read;
    auto creation = (mode & modeCreate) ? FileSystem::Creation::createAlways
                                        : FileSystem::Creation::openExisting;
    SystemError error;
    created_ = false;
    // modeUpdate takes precedence over the write and create bits, and only then can created_
    // become true.
    FileSystem::Handle handle =
        (mode & modeUpdate) ? FileSystem::current().openOrCreate(path_, created_, error)
                            : FileSystem::current().open(path_, access, creation, error);
    if (handle == FileSystem::noHandle) {
        if (failure) {
            failure->systemError = error.code;
            failure->cause = error.cause;
            failure->fileName = path_;
        }
        return false;
    }
    handle_ = handle;
    closeOnDestroy_ = true;
    return true;
}

void File::adopt(FileSystem::Handle handle, std::u16string_view path)
{
    abort();
    path_.assign(path);
    handle_ = handle;
    // Adopting noHandle leaves the File closed, with nothing for the destructor to close.
    closeOnDestroy_ = handle != FileSystem::noHandle;
}

std::uint32_t File::read(void* buffer, std::uint32_t count)
{
    if (count == 0)
        return 0;
    std::uint32_t done = 0;
    SystemError error;
    // A false result whose code is 0 is not raised, and the bytes done come back. A raised error
    // names no file, so its message uses unnamedFileText.
    if (!FileSystem::current().read(handle_, buffer, count, done, error) && error.code != 0)
        raise(error, {});
    return done;
}

void File::write(const void* buffer, std::uint32_t count)
{
    if (count == 0)
        return;
    std::uint32_t done = 0;
    SystemError error;
    if (!FileSystem::current().write(handle_, buffer, count, done, error) && error.code != 0)
        raise(error, path_);
    // Fewer bytes accepted than asked, such as done 60 for count 100, raises causeDiskFull with
    // system error -1.
    if (done < count)
        raise(SystemError{-1, causeDiskFull}, path_);
}

void File::flush()
{
    SystemError error;
    if (!FileSystem::current().flush(handle_, error) && error.code != 0)
        raise(error, path_);
}

void File::startWriteback() noexcept
{
    FileSystem::current().startWriteback(handle_);
}

bool File::rewind()
{
    SystemError error;
    if (FileSystem::current().seek(handle_, 0, error))
        return true;
    // Only an unpositionable file gives false; raise() never returns, so nothing follows it.
    if (error.cause == causeBadSeek)
        return false;
    raise(error, path_);
}

FileStamp File::stamp()
{
    SystemError error;
    FileStamp stamp;
    if (!FileSystem::current().stampOf(handle_, stamp, error))
        raise(error, path_);
    return stamp;
}

void File::seek(std::uint64_t offset)
{
    SystemError error;
    if (!FileSystem::current().seek(handle_, offset, error))
        raise(error, path_);
}

void File::truncate()
{
    SystemError error;
    if (!FileSystem::current().truncate(handle_, error))
        raise(error, path_);
}

void File::close()
{
    SystemError error;
    bool ok = true;
    if (handle_ != FileSystem::noHandle)
        ok = FileSystem::current().close(handle_, error);
    // The state is cleared before any raise, so a throwing close still leaves nothing for the
    // destructor to close.
    handle_ = FileSystem::noHandle;
    closeOnDestroy_ = false;
    path_.clear();
    if (!ok && error.code != 0)
        raise(error, {});
}

void File::abort() noexcept
{
    if (handle_ != FileSystem::noHandle) {
        SystemError ignored;
        FileSystem::current().close(handle_, ignored);
        handle_ = FileSystem::noHandle;
    }
    closeOnDestroy_ = false;
    path_.clear();
}

}  // namespace qz
