// Test-only surgery on a loaded Windows image: its headers, and the slots of
// its import table, which the tests point at functions of their own to watch
// or stand in for the system's calls.
#pragma once

#include <windows.h>

#include <cstring>

namespace glyphset::testing {

// The headers of a loaded image, found through its DOS header.
inline const IMAGE_NT_HEADERS* NtHeaders(const BYTE* base) {
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    return reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
}

// Points one slot of a module's import table elsewhere while it lives.
class ImportPatch {
public:
    ImportPatch(HMODULE module, const char* dll, const char* function, void* replacement) {
        slot_ = FindSlot(module, dll, function);
        if (slot_ != nullptr) {
            original_ = *slot_;
            Store(replacement);
        }
    }
    ~ImportPatch() {
        if (slot_ != nullptr) {
            Store(original_);
        }
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;
    [[nodiscard]] bool Found() const { return slot_ != nullptr; }

private:
    // The import table is read-only once the loader is done with it.
    void Store(void* target) {
        DWORD old = 0;
        ::VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &old);
        *slot_ = target;
        ::VirtualProtect(slot_, sizeof *slot_, old, &old);
    }

    static void** FindSlot(HMODULE module, const char* dll, const char* function) {
        if (module == nullptr) {
            return nullptr;
        }
        const auto* base = reinterpret_cast<const BYTE*>(module);
        const IMAGE_NT_HEADERS* nt = NtHeaders(base);
        const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
        for (auto* import = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
             import->Name != 0; ++import) {
            if (::lstrcmpiA(reinterpret_cast<const char*>(base + import->Name), dll) != 0) {
                continue;
            }
            const auto* names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + import->OriginalFirstThunk);
            auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(const_cast<BYTE*>(base) + import->FirstThunk);
            for (; names->u1.AddressOfData != 0; ++names, ++slots) {
                if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                    continue;
                }
                const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
                if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) {
                    return reinterpret_cast<void**>(&slots->u1.Function);
                }
            }
        }
        return nullptr;
    }

    void** slot_ = nullptr;
    void* original_ = nullptr;
};

}  // namespace glyphset::testing
