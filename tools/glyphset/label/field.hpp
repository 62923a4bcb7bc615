// The tool's two questions to a loaded module, put as a file manager puts
// them: which field is "Glyphset", and what that field says for a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/plugin_host.hpp"
#include "label/answer.hpp"

namespace glyphset::tool {

// The index of the module's text field named "Glyphset", found by asking
// for index 0, 1, ... until there are no more.  When there is none,
// `offered` lists the names the module gave ("A", "B").
[[nodiscard]] std::optional<std::int32_t> FindField(const host::PluginModule& module, std::string& offered);

// The field's value for one file, `name` as the tool keeps it: asked first
// with the delay flag and then, told to wait, without it, as a file manager
// asks from a background thread.  An empty label that only says the process
// ran out of descriptors or memory would be a lie: that is an error instead,
// and so is an answer that is not text (there is no label to show).
[[nodiscard]] Answer AskLabel(const host::PluginModule& module, std::int32_t field, const std::string& name);

// The question put about every file, labelling or converting: AskLabel,
// with --only applied (ApplyOnly) here and nowhere else.
[[nodiscard]] inline Answer AskKept(const host::PluginModule& module, std::int32_t field, const LabelSet& only,
                                    const std::string& name) {
    return ApplyOnly(AskLabel(module, field, name), only);
}

}  // namespace glyphset::tool
