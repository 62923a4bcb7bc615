// The module's whole export surface.  Every entry point is noexcept and
// nothing below it throws, so no exception can reach the host.
#include <type_traits>

#include "entry_points.hpp"
#include "field_table.hpp"
#include "field_value.hpp"
#include "host_buffer.hpp"

namespace gs = glyphset;
namespace cp = glyphset::contplug;

extern "C" {

std::int32_t GLYPHSET_CALL ContentGetValue(const char* FileName, std::int32_t FieldIndex, std::int32_t /*UnitIndex*/,
                                           void* FieldValue, std::int32_t maxlen, std::int32_t flags) noexcept {
    // Deferring comes first: the host's quick pass must never touch the disk.
    if ((flags & cp::CONTENT_DELAYIFSLOW) != 0) {
        return cp::ft_delayed;
    }
    if (!gs::IsFieldIndex(FieldIndex)) {
        return cp::ft_nosuchfield;
    }
    return gs::AnswerField(gs::FieldTable[static_cast<std::size_t>(FieldIndex)], FileName, FieldValue, maxlen);
}

std::int32_t GLYPHSET_CALL ContentGetSupportedField(std::int32_t FieldIndex, char* FieldName, char* Units,
                                                    std::int32_t maxlen) noexcept {
    if (!gs::IsFieldIndex(FieldIndex)) {
        return cp::ft_nomorefields;
    }
    const gs::FieldDef& row = gs::FieldTable[static_cast<std::size_t>(FieldIndex)];
    gs::CopyToHostBuffer(FieldName, row.Name, maxlen);
    gs::CopyToHostBuffer(Units, row.Units, maxlen);
    return gs::FieldTypeOf(row);
}

// No detection expression: the column applies to every file, and the
// host's buffer is left as the host filled it.
void GLYPHSET_CALL ContentGetDetectString(char* /*DetectString*/, std::int32_t /*maxlen*/) noexcept {}

// Nothing is open or held between calls, so there is nothing to release.
void GLYPHSET_CALL ContentPluginUnloading() noexcept {}

}  // extern "C"

// Hosts call through these pointer types: the definitions above must fit them.
static_assert(std::is_convertible_v<decltype(&ContentGetValue), cp::ContentGetValueFn>);
static_assert(std::is_convertible_v<decltype(&ContentGetSupportedField), cp::ContentGetSupportedFieldFn>);
static_assert(std::is_convertible_v<decltype(&ContentGetDetectString), cp::ContentGetDetectStringFn>);
static_assert(std::is_convertible_v<decltype(&ContentPluginUnloading), cp::ContentPluginUnloadingFn>);
