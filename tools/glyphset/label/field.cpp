/*
 * Finds the module's text field by trying its field indexes in turn, then reads that field for one
 * file per call. The index FindField returns is the one AskLabel passes to GetValue. Both cut the
 * module's answer off at the buffer's end, so a text without a terminator is never read past it.
 */
#include "label/field.hpp"

#include <array>
#include <cstring>
#include <string_view>
#include <utility>

#include "glyphset/contplug.hpp"
#include "glyphset/field.hpp"
#include "label/asking.hpp"
#include "walk/name_rules.hpp"

namespace glyphset::tool {
namespace {

// Room for any field name or label with space to spare, as a file manager
// would give.
constexpr std::size_t HostBufferSize = 256;
// A module offering more fields than this is not one a host would list.
constexpr std::int32_t MostFields = 1024;

}  // namespace

std::optional<std::int32_t> FindField(const host::PluginModule& module, std::string& offered) {
    std::array<char, HostBufferSize> name{};
    std::array<char, HostBufferSize> units{};
    for (std::int32_t index = 0; index < MostFields; ++index) {
        // Cleared for each index, so that a call which writes no name leaves an empty one, not the
        // name of the field before.
        name.fill('\0');
        const std::int32_t type =
            module.GetSupportedField(index, name.data(), units.data(), static_cast<std::int32_t>(name.size()));
        if (type == contplug::ft_nomorefields) {
            break;
        }
        const std::string_view found(name.data(), ::strnlen(name.data(), name.size()));
        // A field with the right name but another type does not match: it joins `offered` and the
        // search goes on.
        if (found == field::Name && type == contplug::ft_string) {
            return index;
        }
        offered.append(offered.empty() ? "\"" : ", \"").append(found).append("\"");
    }
    return std::nullopt;
}

Answer AskLabel(const host::PluginModule& module, std::int32_t field, const std::string& name) {
    const std::optional<std::string> asked = ModuleName(name);
    if (!asked) {
        // The walk reports such names before they get here.
        return {{}, "the module cannot be asked about this name"};
    }
    const std::string& path = *asked;
    std::array<char, HostBufferSize> value{};
    const auto size = static_cast<std::int32_t>(value.size());
    // The outcome of this call is dropped; only the type and text of the second one count.
    static_cast<void>(module.GetValue(path.c_str(), field, 0, value.data(), size, contplug::CONTENT_DELAYIFSLOW));
    const std::int32_t type = module.GetValue(path.c_str(), field, 0, value.data(), size, 0);
    if (type != contplug::ft_string) {
        return {{}, "the module gave no label (its answer is of field type " + std::to_string(type) + ", not text)"};
    }
    std::string label(value.data(), ::strnlen(value.data(), value.size()));
    if (label.empty()) {
        // Asked only for an empty label. When nothing is lacking, the empty label is returned as a
        // valid answer.
        std::string lacking = ResourcesLacking(path);
        if (!lacking.empty()) {
            return {{}, "cannot be read: " + lacking};
        }
    }
    return {std::move(label)};
}

}  // namespace glyphset::tool
