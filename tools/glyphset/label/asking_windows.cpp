/*
 * Holds no folder at all: HoldFolder returns -1 for any input, which sends Labeller::File down its
 * ask-at-once branch, and NameWithin hands back the full path it was given.
 */
#include <string>

#include "label/asking.hpp"

namespace glyphset::tool {

int HoldFolder(int /*folder*/) noexcept {
    return -1;
}

void ReleaseFolder(int /*held*/) noexcept {}

AskingPlace TakeOwnPlace() noexcept {
    return {};
}

void LeavePlace(AskingPlace& /*place*/) noexcept {}

void ForgetFolders(AskingPlace& /*place*/) noexcept {}

std::string NameWithin(AskingPlace& /*place*/, int /*held*/, const std::string& /*name*/, const std::string& path) {
    return path;
}

std::string ResourcesLacking(const std::string& /*path*/) {
    return {};
}

}  // namespace glyphset::tool
