// The conversion's primitives on Windows.  Links and junctions are opened
// as themselves (FILE_FLAG_OPEN_REPARSE_POINT) and never followed; data
// that lives elsewhere is never recalled.  A file the tool works on is held
// open sharing reads only: no other program may write, rename or delete it
// meanwhile, and one that holds it open already makes the open fail ("in
// use by another program").  So the name cannot change under the held
// file, and the two renames by handle that stand for an exchange cannot
// overwrite anything.  Names come in UTF-8 and reach Windows in UTF-16.
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <winternl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert/file_ops.hpp"
#include "text/text_windows.hpp"

namespace glyphset::tool::ops {
namespace {

constexpr std::int64_t TicksPerSecond = 10000000;
constexpr DWORD LockWait = 20;  // milliseconds between tries for a held folder

// A file whose data lives elsewhere (online only in a synced folder, an
// offline file, a tape): reading it, and for some merely opening it,
// downloads it.  mingw's headers lack the newer bits.
constexpr DWORD RecallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
constexpr DWORD RecallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
constexpr DWORD NotHere = FILE_ATTRIBUTE_OFFLINE | RecallOnOpen | RecallOnDataAccess;
constexpr DWORD AsItIs = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_OPEN_NO_RECALL | FILE_FLAG_BACKUP_SEMANTICS;
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The errors the protocol tells apart (file_ops.hpp).
constexpr std::array<ErrorMeaning, 8> Meanings{{
    {ERROR_FILE_NOT_FOUND, Fault::Missing, {}},
    {ERROR_PATH_NOT_FOUND, Fault::Missing, {}},
    {ERROR_ALREADY_EXISTS, Fault::Exists, {}},
    {ERROR_FILE_EXISTS, Fault::Exists, {}},
    {ERROR_SHARING_VIOLATION, Fault::InUse, InUseReason},
    {ERROR_LOCK_VIOLATION, Fault::InUse, InUseReason},
    {ERROR_ACCESS_DENIED, Fault::Denied, {}},
    {ERROR_WRITE_PROTECT, Fault::Denied, "a read-only file system"},
}};

// The call and the reason, with the fault it is decided by.
bool Fail(Problem& problem, const std::string& what, DWORD error = ::GetLastError()) {
    return Failed(problem, Meanings, what, static_cast<std::uint32_t>(error), tool::ErrorText(error));
}

// A file's status from the calls that stay inside the file system: the
// volume serial number, which GetFileInformationByHandle and FileIdInfo
// also answer, costs Wine a round trip to its mount manager (half a
// millisecond a call, most of a conversion's time).  Every file the tool
// compares lives in the folder it opened, so the serial of that folder,
// asked once, is `device`.
bool StatusOf(HANDLE handle, std::uint64_t device, Status& status, DWORD& attributes) {
    FILE_STANDARD_INFO standard{};
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard) == 0 ||
        ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) == 0) {
        return false;
    }
    // The file index that GetFileInformationByHandle gives, without the
    // serial: only ntdll answers it alone.
    IO_STATUS_BLOCK io{};
    FILE_INTERNAL_INFORMATION internal{};
    const NTSTATUS asked = ::NtQueryInformationFile(handle, &io, &internal, sizeof internal, FileInternalInformation);
    if (!NT_SUCCESS(asked)) {
        ::SetLastError(::RtlNtStatusToDosError(asked));
        return false;
    }
    attributes = basic.FileAttributes;
    status.device = device;
    status.id = static_cast<std::uint64_t>(internal.IndexNumber.QuadPart);
    status.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    status.modified = basic.LastWriteTime.QuadPart;
    status.changed = basic.ChangeTime.QuadPart;
    status.links = standard.NumberOfLinks;
    return true;
}

// What a name holds, opened for no access at all: nothing is shut out.
bool LookAt(const std::wstring& path, std::uint64_t device, const std::string& name, Status& status, Problem& problem) {
    HANDLE handle = ::CreateFileW(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING, AsItIs, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail(problem, "cannot look at " + name);
    }
    DWORD attributes = 0;
    const bool described = StatusOf(handle, device, status, attributes);
    const DWORD error = ::GetLastError();
    ::CloseHandle(handle);
    if (!described) {
        return Fail(problem, "cannot look at " + name, error);
    }
    if ((attributes & NotHere) != 0) {
        problem = {Fault::Failed, "its data is not on this machine; not downloaded"};
        return false;
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        problem = {Fault::Link, name + " is a link"};
        return false;
    }
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        problem = {Fault::NotRegular, name + " is not a regular file"};
        return false;
    }
    return true;
}

bool RenameHandle(HANDLE handle, const std::wstring& to, Problem& problem) {
    const std::size_t bytes = to.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;  // never over another name
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(bytes);
    std::memcpy(info->FileName, to.data(), bytes);
    if (::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) == 0) {
        return Fail(problem, "cannot rename");
    }
    return true;
}

bool DeleteHandle(HANDLE handle, bool remove) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

}  // namespace

struct Folder::State {
    std::wstring path;  // ends in a separator, or is empty (the working folder)
    HANDLE native = nullptr;
    HANDLE lock = nullptr;
};

struct Held::State {
    HANDLE native = INVALID_HANDLE_VALUE;
    std::wstring name;           // the name it has now: a rename by handle follows the file
    std::uint64_t accessed = 0;  // the access time when opened, set back when closed (0: none)
    std::uint64_t device = 0;    // its folder's volume serial: a file stays on its folder's volume
};

std::int64_t ModifiedSeconds(const Status& status) noexcept {
    return status.modified / TicksPerSecond;
}

Folder::Folder() : state_(std::make_unique<State>()) {}

Folder::~Folder() {
    if (state_->lock != nullptr) {
        ::CloseHandle(state_->lock);  // and the lock file goes with it
    }
    if (state_->native != nullptr) {
        ::CloseHandle(state_->native);
    }
}

bool Folder::Open(const Found& found, std::string& leaf, Problem& problem) {
    const std::wstring whole = Widen(found.path);
    const std::size_t cut = whole.find_last_of(L"\\/:");
    state_->path = cut == std::wstring::npos ? std::wstring() : whole.substr(0, cut + 1);
    leaf = Utf8Of(cut == std::wstring::npos ? whole : whole.substr(cut + 1));
    const std::wstring self = state_->path.empty() ? L"." : state_->path;
    HANDLE handle = ::CreateFileW(self.c_str(), FILE_LIST_DIRECTORY, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail(problem, "cannot open its folder");
    }
    state_->native = handle;
    // The one full query of the folder: its volume serial is the device of
    // every file looked at in it.
    BY_HANDLE_FILE_INFORMATION data{};
    DWORD attributes = 0;
    if (::GetFileInformationByHandle(state_->native, &data) == 0 ||
        !StatusOf(state_->native, data.dwVolumeSerialNumber, self_, attributes)) {
        return Fail(problem, "cannot look at its folder");
    }
    return true;
}

bool Folder::Lock(bool wait, Problem& problem) {
    // A lock file opened by one run at a time, gone when it is closed,
    // even when the run is killed.
    const std::wstring name = state_->path + L".glyphset-lock";
    for (;;) {
        HANDLE handle = ::CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            state_->lock = handle;
            return true;
        }
        const DWORD error = ::GetLastError();
        // Held by another run (or about to go): a denied open of a lock
        // file that is there is one waiting to be deleted.
        const bool held =
            error == ERROR_SHARING_VIOLATION ||
            (error == ERROR_ACCESS_DENIED && ::GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!held) {
            return Fail(problem, "cannot lock its folder", error);
        }
        if (!wait) {
            problem = {Fault::Busy, "another glyphset run works in its folder"};
            return false;
        }
        ::Sleep(LockWait);
    }
}

bool Folder::Look(const std::string& name, Status& status, Problem& problem) const {
    return LookAt(state_->path + Widen(name), self_.device, name, status, problem);
}

bool Folder::MayReplace(const std::string& name, const Status& /*status*/, Problem& problem) const {
    const DWORD attributes = ::GetFileAttributesW((state_->path + Widen(name)).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        problem = {Fault::Denied, "read-only"};
        return false;
    }
    return true;
}

bool Folder::Link(const std::string& from, const std::string& to, Problem& problem) const {
    if (::CreateHardLinkW((state_->path + Widen(to)).c_str(), (state_->path + Widen(from)).c_str(), nullptr) == 0) {
        return Fail(problem, "cannot keep the original under " + to);
    }
    return true;
}

bool Folder::Remove(const std::string& name, Held& expected, Problem& problem) const {
    Status wanted;
    if (!expected.Describe(wanted, problem)) {
        return false;
    }
    const std::wstring path = state_->path + Widen(name);
    if (expected.state_->name == path) {
        // The held file's own name: deleted through the handle, which no
        // one else can have moved.
        if (!DeleteHandle(expected.state_->native, true)) {
            return Fail(problem, "cannot remove " + name);
        }
        expected.Close();
        return true;
    }
    // Another name of the held file: the handle, which shuts out deletes,
    // goes first.
    expected.Close();
    HANDLE handle = ::CreateFileW(path.c_str(), DELETE, ShareAll, nullptr, OPEN_EXISTING, AsItIs, nullptr);
    Status now;
    DWORD attributes = 0;
    const bool ours =
        handle != INVALID_HANDLE_VALUE && StatusOf(handle, self_.device, now, attributes) && SameFile(now, wanted);
    const bool removed = ours && DeleteHandle(handle, true);
    const DWORD error = ::GetLastError();
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
    }
    if (!ours) {
        problem = {Fault::Failed, name + " is no longer the tool's own file; left as it is"};
        return false;
    }
    return removed || Fail(problem, "cannot remove " + name, error);
}

bool Folder::Flush(Problem& /*problem*/) const {
    return true;  // each file was flushed as it was written: Windows has no flush of a volume for a user
}

Held::Held() : state_(std::make_unique<State>()) {}

Held::~Held() {
    Close();
}

bool Held::Open(const Folder& folder, const std::string& name, Problem& problem) {
    Close();
    const std::wstring path = folder.state_->path + Widen(name);
    Status looked;
    if (!LookAt(path, folder.Self().device, name, looked, problem)) {
        return false;
    }
    // Reads shared, writes and deletes not: no other program changes it
    // while it is held.  Without the right to delete it, it is read only.
    HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | DELETE | FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, AsItIs, nullptr);
    if (handle == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED) {
        handle = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, AsItIs, nullptr);
    }
    if (handle == INVALID_HANDLE_VALUE) {
        return Fail(problem, "cannot open " + name);
    }
    state_->native = handle;
    state_->name = path;
    state_->device = folder.Self().device;
    // Reading through this handle leaves the access time as it was: given
    // back when it is closed, where the system moves it (Windows itself
    // mostly does not; the file systems under Wine do).
    FILETIME accessed{};
    if (::GetFileTime(state_->native, nullptr, &accessed, nullptr) != 0) {
        state_->accessed = (static_cast<std::uint64_t>(accessed.dwHighDateTime) << 32U) | accessed.dwLowDateTime;
    }
    Status now;
    DWORD attributes = 0;
    if (!StatusOf(state_->native, state_->device, now, attributes) || !SameFile(now, looked) ||
        ::GetFileType(state_->native) != FILE_TYPE_DISK ||
        (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        Close();
        problem = {Fault::Failed, name + " was swapped while it was opened"};
        return false;
    }
    return true;
}

bool Held::Create(const Folder& folder, Problem& problem) {
    Close();
    // A name of the tool's own until it is named: deleted when the handle
    // closes, so that a run killed while writing leaves nothing.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::wstring path = folder.state_->path + L".glyphset-utf8-" + std::to_wstring(::GetCurrentProcessId()) +
                                  L"-" + std::to_wstring(::GetTickCount()) + L"-" + std::to_wstring(attempt);
        HANDLE handle = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle != INVALID_HANDLE_VALUE) {
            state_->native = handle;
            state_->name = path;
            state_->device = folder.Self().device;
            static_cast<void>(DeleteHandle(state_->native, true));
            return true;
        }
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED) {
            problem = {Fault::Denied, "no right to create a file in its folder"};
            return false;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return Fail(problem, "cannot create the converted file", error);
        }
    }
    problem = {Fault::Failed, "cannot create the converted file: every temporary name is taken"};
    return false;
}

bool Held::Name(const Folder& folder, const std::string& name, Problem& problem) {
    const std::wstring path = folder.state_->path + Widen(name);
    if (!DeleteHandle(state_->native, false) || !RenameHandle(state_->native, path, problem)) {
        static_cast<void>(DeleteHandle(state_->native, true));
        return problem.text.empty() ? Fail(problem, "cannot keep the converted file") : false;
    }
    state_->name = path;
    return true;
}

bool Held::Describe(Status& status, Problem& problem) const {
    DWORD attributes = 0;
    if (!StatusOf(state_->native, state_->device, status, attributes)) {
        return Fail(problem, "cannot look at it");
    }
    return true;
}

bool Held::Read(std::uint64_t offset, char* data, std::size_t size, std::size_t& got, Problem& problem) const {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
    DWORD n = 0;
    if (::ReadFile(state_->native, data, static_cast<DWORD>(size), &n, &at) == 0) {
        if (::GetLastError() == ERROR_HANDLE_EOF) {
            got = 0;
            return true;
        }
        return Fail(problem, "cannot read");
    }
    got = n;
    return true;
}

bool Held::Append(std::string_view bytes, Problem& problem) const {
    while (!bytes.empty()) {
        DWORD n = 0;
        if (::WriteFile(state_->native, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) == 0 || n == 0) {
            return Fail(problem, "cannot write the converted file");
        }
        bytes.remove_prefix(n);
    }
    return true;
}

bool Held::TakeAccess(const Held& from, Problem& problem) const {
    // The original's own access list in place of what the folder passes on
    // to new files, which may let in users the original kept out.
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(from.state_->native, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list,
                          nullptr, &descriptor) == ERROR_SUCCESS) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        static_cast<void>(::GetSecurityDescriptorControl(descriptor, &control, &revision));
        const SECURITY_INFORMATION which =
            DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                            : UNPROTECTED_DACL_SECURITY_INFORMATION);
        const DWORD set = ::SetSecurityInfo(state_->native, SE_FILE_OBJECT, which, nullptr, nullptr, list, nullptr);
        ::LocalFree(descriptor);
        if (set != ERROR_SUCCESS && set != ERROR_NOT_SUPPORTED && set != ERROR_CALL_NOT_IMPLEMENTED) {
            return Fail(problem, "cannot give the converted file the original's access", set);
        }
    }
    FILE_BASIC_INFO theirs{};
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(from.state_->native, FileBasicInfo, &theirs, sizeof theirs) != 0 &&
        ::GetFileInformationByHandleEx(state_->native, FileBasicInfo, &basic, sizeof basic) != 0) {
        basic.FileAttributes =
            theirs.FileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        if (basic.FileAttributes == 0) {
            basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        }
        static_cast<void>(::SetFileInformationByHandle(state_->native, FileBasicInfo, &basic, sizeof basic));
    }
    return true;
}

bool Held::Flush(Problem& problem) {
    if (::FlushFileBuffers(state_->native) == 0) {
        return Fail(problem, "cannot write the converted file");
    }
    return true;
}

bool Held::Exclusive(Problem& /*problem*/) {
    return true;  // opened sharing reads only: no other program writes or deletes it
}

bool Held::StillExclusive() const noexcept {
    return IsOpen();
}

void Held::Close() noexcept {
    if (IsOpen()) {
        const FILETIME accessed{static_cast<DWORD>(state_->accessed & 0xFFFFFFFFU),
                                static_cast<DWORD>(state_->accessed >> 32U)};
        FILETIME now{};
        if (state_->accessed != 0 && ::GetFileTime(state_->native, nullptr, &now, nullptr) != 0 &&
            (now.dwLowDateTime != accessed.dwLowDateTime || now.dwHighDateTime != accessed.dwHighDateTime)) {
            static_cast<void>(::SetFileTime(state_->native, nullptr, &accessed, nullptr));
        }
        ::CloseHandle(state_->native);
    }
    state_->accessed = 0;
    state_->device = 0;
    state_->native = INVALID_HANDLE_VALUE;
    state_->name.clear();
}

bool Held::IsOpen() const noexcept {
    return state_->native != INVALID_HANDLE_VALUE;
}

// Whether a read is recorded at all is the system's own setting, and the
// time is given back on close where the handle may (Close): no file is
// told apart by its owner here, so Windows decides as it always did.
bool ReadsMayMoveAccessTime() noexcept {
    return false;
}

bool Held::KeepsAccessTime() const noexcept {
    return true;
}

bool Exchange(Folder& folder, Held& out, const std::string& name, Held& in, const std::string& /*inName*/,
              std::string& aside, Problem& problem) {
    const std::wstring asidePath = folder.state_->path + Widen(aside);
    const std::wstring path = folder.state_->path + Widen(name);
    if (!RenameHandle(out.state_->native, asidePath, problem)) {
        return false;
    }
    out.state_->name = asidePath;
    if (!RenameHandle(in.state_->native, path, problem)) {
        // Nobody may take a name from a held file: the original goes back.
        Problem ignored;
        if (RenameHandle(out.state_->native, path, ignored)) {
            out.state_->name = path;
        }
        return false;
    }
    in.state_->name = path;
    return true;
}

bool ExchangeBack(Folder& folder, Held& out, const std::string& name, Held& in, const std::string& inName,
                  const std::string& /*aside*/, Problem& problem) {
    const std::wstring path = folder.state_->path + Widen(name);
    const std::wstring inPath = folder.state_->path + Widen(inName);
    if (!RenameHandle(in.state_->native, inPath, problem)) {
        return false;
    }
    in.state_->name = inPath;
    if (!RenameHandle(out.state_->native, path, problem)) {
        return false;
    }
    out.state_->name = path;
    return true;
}

}  // namespace glyphset::tool::ops
