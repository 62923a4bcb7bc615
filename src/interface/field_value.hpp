// The answer of a value request for one row of a field table, apart from
// the entry point, so that a row of every kind can be tried against a table
// built for the purpose: the module's own table has a text row only.
#pragma once

#include <cstdint>
#include <cstring>

#include "field_table.hpp"
#include "glyphset/contplug.hpp"
#include "host_buffer.hpp"
#include "platform/file_head.hpp"

namespace glyphset {

// A number row answers zero whatever the file holds, so only a text row
// opens the file.
inline std::int32_t AnswerField(const FieldDef& row, const char* fileName, void* value, std::int32_t maxlen) noexcept {
    if (FieldTypeOf(row) == contplug::ft_numeric_32) {
        if (value != nullptr) {
            const std::int32_t zero = 0;
            std::memcpy(value, &zero, sizeof zero);
        }
        return contplug::ft_numeric_32;
    }
    const Sample sample = ReadFileHead(fileName);
    CopyToHostBuffer(static_cast<char*>(value), ClassifySample(sample.View()), maxlen);
    return contplug::ft_string;
}

}  // namespace glyphset
