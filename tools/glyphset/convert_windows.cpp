// The conversion's system calls on Windows.  Links and junctions are
// opened as themselves (FILE_FLAG_OPEN_REPARSE_POINT) and left alone.  The
// original is kept by a second hard link (CreateHardLinkW never replaces a
// name, where ReplaceFileW's backup name would overwrite a file the user
// has under it), and the converted file takes the name in one
// MoveFileExW, so that the name always holds either the original or the
// whole converted file.  Names come in UTF-8, as the tool keeps them, and
// reach Windows in UTF-16, so that a name in any script is converted.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "convert.hpp"
#include "text/text_windows.hpp"

namespace glyphset::tool {
namespace {

constexpr int TemporaryAttempts = 16;

// A file whose data lives elsewhere (online only in a synced folder, an
// offline file, a tape): reading it, and for some merely opening it,
// downloads it.  Neither conversion nor undo may fetch a whole folder, so
// such a file is left where it is.  mingw's headers lack the newer bits.
constexpr DWORD RecallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
constexpr DWORD RecallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
constexpr DWORD NotHere = FILE_ATTRIBUTE_OFFLINE | RecallOnOpen | RecallOnDataAccess;
constexpr const char* NotHereText = "its data is not on this machine; not downloaded";

// In the tool's one voice, as every other Windows error it reports.
std::string ErrorText(const char* what, DWORD code) {
    return std::string(what) + ": " + tool::ErrorText(code);
}

class Handle {
public:
    explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept : handle_(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    [[nodiscard]] HANDLE get() const noexcept { return handle_; }
    [[nodiscard]] bool valid() const noexcept { return handle_ != INVALID_HANDLE_VALUE; }
    void reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
        handle_ = handle;
    }

private:
    HANDLE handle_;
};

struct Info {
    DWORD attributes = 0;
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::int64_t time = 0;
    DWORD links = 0;
};

bool Describe(HANDLE handle, Info& info) {
    BY_HANDLE_FILE_INFORMATION data{};
    if (::GetFileInformationByHandle(handle, &data) == 0) {
        return false;
    }
    info.attributes = data.dwFileAttributes;
    info.id = (static_cast<std::uint64_t>(data.nFileIndexHigh) << 32U) | data.nFileIndexLow;
    info.size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32U) | data.nFileSizeLow;
    info.time = static_cast<std::int64_t>((static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32U) |
                                          data.ftLastWriteTime.dwLowDateTime);
    info.links = data.nNumberOfLinks;
    return true;
}

// Opens the name itself, never what a link or junction leads to, and never
// recalls data that is elsewhere.
HANDLE OpenAsIs(const std::wstring& path, DWORD access) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_OPEN_NO_RECALL, nullptr);
}

bool ReadAll(HANDLE handle, std::uint64_t size, std::string& bytes) {
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        DWORD n = 0;
        if (::ReadFile(handle, bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr) == 0) {
            return false;
        }
        if (n == 0) {
            bytes.resize(got);
            break;
        }
        got += n;
    }
    return true;
}

bool WriteAll(HANDLE handle, std::string_view bytes) {
    std::size_t put = 0;
    while (put < bytes.size()) {
        DWORD n = 0;
        if (::WriteFile(handle, bytes.data() + put, static_cast<DWORD>(bytes.size() - put), &n, nullptr) == 0 ||
            n == 0) {
            return false;
        }
        put += n;
    }
    return true;
}

// "C:\a\b.txt" -> "C:\a\", "b.txt".
void Split(const std::wstring& path, std::wstring& folder, std::wstring& leaf) {
    const std::size_t cut = path.find_last_of(L"\\/:");
    folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut + 1);
    leaf = cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring BackupPath(const std::wstring& folder, const std::wstring& leaf, std::uint64_t tag) {
    // The mark and the tag are ASCII: widened as they are.
    const std::string suffix = BackupName("", tag);
    return folder + leaf + std::wstring(suffix.begin(), suffix.end());
}

bool SameFileNow(const std::wstring& path, std::uint64_t id) {
    const Handle now(OpenAsIs(path, 0));
    Info info;
    return now.valid() && Describe(now.get(), info) && info.id == id &&
           (info.attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

Outcome Skipped(Skip skip, std::string detail = {}) {
    return {false, skip, std::move(detail)};
}

constexpr bool IsRegular(DWORD attributes) noexcept {
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

bool DecodeToUtf8(CodePage page, std::string_view bytes, std::string& utf8, std::string& /*problem*/) {
    const UINT codePage = page == CodePage::Koi8r ? 20866U : page == CodePage::Cp866 ? 866U : 1251U;
    utf8.clear();
    if (bytes.empty()) {
        return true;
    }
    const int size = static_cast<int>(bytes.size());
    const int length = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (length <= 0) {
        return false;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
    // A byte the code page leaves undefined comes out as the C1 control of
    // the same number (Windows-1251's 0x98): refused, not guessed.
    for (const wchar_t c : wide) {
        if (c >= 0x80 && c <= 0x9F) {
            return false;
        }
    }
    utf8 = Utf8Of(wide);
    return true;
}

// A converted file written and flushed beside its original, waiting to
// take its place.
struct Prepared {
    std::wstring path;
    std::wstring temporary;
    bool written = true;  // `temporary` names the tool's own file
    std::wstring backup;
    Info before;

    Prepared() = default;
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
    // A run that ends early (out of memory) leaves no file of its own behind.
    ~Prepared() { Forget(); }

    [[nodiscard]] Outcome Abandon(Skip kind, std::string detail) {
        Forget();
        return Skipped(kind, std::move(detail));
    }
    void Forget() noexcept {
        if (written) {
            ::DeleteFileW(temporary.c_str());
            written = false;
        }
    }
};

void PreparedDeleter::operator()(Prepared* prepared) const noexcept {
    delete prepared;
}

bool BatchFull(const std::vector<PreparedFile>& batch) noexcept {
    return batch.size() >= CommitBatchFolders;  // each file was flushed on its own already
}

Outcome ConvertFile(const Found& found, bool dryRun, const Judge& judge, std::vector<PreparedFile>& batch) {
    const std::wstring path = Widen(found.path);
    Handle original(OpenAsIs(path, GENERIC_READ));
    if (!original.valid()) {
        return Skipped(Skip::Failed, ErrorText("cannot open", ::GetLastError()));
    }
    Info before;
    if (!Describe(original.get(), before)) {
        return Skipped(Skip::Failed, ErrorText("cannot look at it", ::GetLastError()));
    }
    // Before the link test: an online-only file is a reparse point too.
    if ((before.attributes & NotHere) != 0) {
        return Skipped(Skip::Failed, NotHereText);
    }
    if ((before.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Skipped(Skip::Link);
    }
    if (!IsRegular(before.attributes) || ::GetFileType(original.get()) != FILE_TYPE_DISK) {
        return Skipped(Skip::NotRegular);
    }
    if (before.size > LargestConverted) {
        return Skipped(Skip::TooLarge);
    }
    if (before.links > 1) {
        return Skipped(Skip::HardLinked);
    }
    if ((before.attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return Skipped(Skip::CannotReplace, "read-only");
    }
    std::string bytes;
    if (!ReadAll(original.get(), before.size, bytes)) {
        return Skipped(Skip::Failed, ErrorText("cannot read", ::GetLastError()));
    }
    std::string converted;
    Skip skip = Skip::Failed;
    if (!judge(bytes, converted, skip)) {
        return Skipped(skip);
    }
    std::wstring folder;
    std::wstring leaf;
    Split(path, folder, leaf);
    if (dryRun) {
        return {true, Skip::Failed, {}};
    }

    std::wstring temporary;
    Handle fresh;
    for (int attempt = 0; attempt < TemporaryAttempts && !fresh.valid(); ++attempt) {
        temporary = folder + L".glyphset-utf8-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                    std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(attempt);
        const DWORD kept = before.attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        fresh.reset(::CreateFileW(temporary.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                  kept == 0 ? FILE_ATTRIBUTE_NORMAL : kept, nullptr));
        const DWORD error = fresh.valid() ? 0 : ::GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            return Skipped(Skip::CannotReplace, "no right to create a file in its folder");
        }
        if (!fresh.valid() && error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return Skipped(Skip::Failed, ErrorText("cannot create the converted file", error));
        }
    }
    if (!fresh.valid()) {
        return Skipped(Skip::Failed, "cannot create the converted file: every temporary name is taken");
    }
    auto abandon = [&](Skip kind, std::string detail) {
        fresh.reset();
        ::DeleteFileW(temporary.c_str());
        return Skipped(kind, std::move(detail));
    };
    if (!WriteAll(fresh.get(), converted) || ::FlushFileBuffers(fresh.get()) == 0) {
        return abandon(Skip::Failed, ErrorText("cannot write the converted file", ::GetLastError()));
    }
    fresh.reset();
    // The tag holds the last-write time, which Windows settles only when
    // the writing handle is closed: read before, it would never match the
    // file the undo finds.
    Info written;
    bool described = false;
    DWORD error = 0;
    {
        const Handle settled(OpenAsIs(temporary, 0));
        described = settled.valid() && Describe(settled.get(), written);
        error = described ? 0 : ::GetLastError();
    }
    if (!described) {
        return abandon(Skip::Failed, ErrorText("cannot look at the converted file", error));
    }
    auto file = PreparedFile(new Prepared);
    file->path = path;
    file->temporary = temporary;
    file->before = before;
    file->backup =
        BackupPath(folder, leaf, Tag({before.id, written.id, written.size, written.time, ContentHash(converted)}));
    batch.push_back(std::move(file));
    return {true, Skip::Failed, {}};
}

namespace {

Outcome PutInPlace(Prepared& file) {
    Info now;
    {
        const Handle original(OpenAsIs(file.path, 0));
        if (!original.valid() || !Describe(original.get(), now) || now.id != file.before.id ||
            now.size != file.before.size || now.time != file.before.time) {
            return file.Abandon(Skip::Changed, "");
        }
    }
    if (::CreateHardLinkW(file.backup.c_str(), file.path.c_str(), nullptr) == 0) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
            return file.Abandon(Skip::BackupTaken, "");
        }
        return file.Abandon(error == ERROR_FILENAME_EXCED_RANGE ? Skip::NameTooLong : Skip::Failed,
                            ErrorText("cannot keep the original", error));
    }
    if (!SameFileNow(file.backup, file.before.id) || !SameFileNow(file.path, file.before.id)) {
        ::DeleteFileW(file.backup.c_str());
        return file.Abandon(Skip::Changed, "swapped under its name");
    }
    if (::MoveFileExW(file.temporary.c_str(), file.path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ==
        0) {
        const DWORD error = ::GetLastError();
        ::DeleteFileW(file.backup.c_str());
        return file.Abandon(Skip::Failed, ErrorText("cannot rename", error));
    }
    file.written = false;  // the name is gone: the file is the original's now
    return {true, Skip::Failed, {}};
}

}  // namespace

// Each file was flushed as it was written (FlushFileBuffers): Windows has
// no flush of a whole volume for a user.
std::vector<Outcome> CommitFiles(std::vector<PreparedFile>& files) {
    std::vector<Outcome> outcomes;
    outcomes.reserve(files.size());
    for (const PreparedFile& file : files) {
        outcomes.push_back(PutInPlace(*file));
    }
    files.clear();
    return outcomes;
}

Outcome RestoreFile(const Found& found, const std::string& original, std::uint64_t tag, bool dryRun) {
    const std::wstring backupPath = Widen(found.path);
    // The walk names a file by its whole path here: so is the original's name.
    const std::wstring path = Widen(original);
    Info backup;
    {
        const Handle kept(OpenAsIs(backupPath, 0));
        if (!kept.valid() || !Describe(kept.get(), backup)) {
            return Skipped(Skip::Failed, ErrorText("cannot open", ::GetLastError()));
        }
    }
    if ((backup.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        return Skipped(Skip::Link);
    }
    Info converted;
    std::string bytes;
    {
        const Handle file(OpenAsIs(path, GENERIC_READ));
        if (!file.valid()) {
            const DWORD error = ::GetLastError();
            return error == ERROR_FILE_NOT_FOUND ? Skipped(Skip::NoConverted, original)
                                                 : Skipped(Skip::Failed, ErrorText("cannot open", error));
        }
        const bool described = Describe(file.get(), converted);
        if (described && (converted.attributes & NotHere) != 0) {
            return Skipped(Skip::Failed, NotHereText);
        }
        if (!described || (converted.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ||
            !IsRegular(converted.attributes) || converted.size > LargestConverted ||
            !ReadAll(file.get(), converted.size, bytes)) {
            return Skipped(Skip::NotOurs, original + " changed since; both are left as they are");
        }
    }
    if (Tag({backup.id, converted.id, converted.size, converted.time, ContentHash(bytes)}) != tag) {
        return Skipped(Skip::NotOurs, original + " changed since; both are left as they are");
    }
    if (converted.links > 1) {
        return Skipped(Skip::HardLinked, original + " has other names now");
    }
    if (dryRun) {
        return {true, Skip::Failed, {}};
    }
    if (!SameFileNow(path, converted.id)) {
        return Skipped(Skip::Changed, original + " swapped meanwhile");
    }
    if (::MoveFileExW(backupPath.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        return Skipped(Skip::Failed, ErrorText("cannot rename", ::GetLastError()));
    }
    return {true, Skip::Failed, {}};
}

}  // namespace glyphset::tool
