// The module's answer for one file, and --only, which keeps some answers
// and leaves the others out of labelling and conversion alike.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace glyphset::tool {

// The labels --only keeps, as the module gives them; empty keeps all.
using LabelSet = std::set<std::string, std::less<>>;

// The module's answer for one path, or why there is none to trust.
struct Answer {
    Answer(std::string givenLabel = {}, std::string givenProblem = {})  // NOLINT(google-explicit-constructor)
        : label(std::move(givenLabel)), problem(std::move(givenProblem)) {}
    std::string label;
    std::string problem;   // set: the answer cannot be trusted, and this says why
    bool leftOut = false;  // by --only: neither shown, counted nor converted, and its label is empty
};

// The answer as --only lets it through: a label it does not keep is left
// out, with no label, which the converter passes by as it does a file
// nothing could be read from.  An answer with a problem is reported
// whatever --only says.
[[nodiscard]] inline Answer ApplyOnly(Answer answer, const LabelSet& only) {
    if (answer.problem.empty() && !only.empty() && !only.contains(answer.label)) {
        answer.label.clear();
        answer.leftOut = true;
    }
    return answer;
}

}  // namespace glyphset::tool
