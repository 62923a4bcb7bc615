// Converting Cyrillic code-page text to UTF-8 in place, and back.
//
// The module's label saw 64 bytes; a file is rewritten only when the whole
// of it reads as text in one Cyrillic code page (judge.hpp), and from that
// page, whatever its head was labelled.  The original is never copied or
// rewritten: its inode is kept whole under a backup name (own_names.hpp),
// and undo gives it back only while converting it again gives exactly the
// file under its name (convert_protocol.hpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "classify/classify.hpp"
#include "convert/convert_protocol.hpp"
#include "convert/convert_settings.hpp"
#include "convert/judge.hpp"
#include "convert/skip.hpp"
#include "label/asking.hpp"
#include "label/labeller.hpp"
#include "walk/walk.hpp"

namespace glyphset::tool {

// The code pages of the module's vote, which a label names.
using CodePage = CyrillicVote;

// What the conversion tells the user; main writes it to the console.
class ConvertReport {
public:
    ConvertReport() = default;
    ConvertReport(const ConvertReport&) = delete;
    ConvertReport& operator=(const ConvertReport&) = delete;
    virtual ~ConvertReport() = default;
    virtual void Line(const std::string& text) = 0;                             // standard output
    virtual void Skipped(const std::string& path, const std::string& why) = 0;  // standard error
    virtual void Progress(std::size_t done) = 0;
};

// Takes the walk's files and converts (or restores) each.  `label` asks
// the module, as labelling does; an answer that cannot be trusted (the
// process ran out of descriptors) fails the run, as it does there.
class Converter final : public WalkSink {
public:
    using Labeler = Labeller::Ask;
    Converter(ConvertSettings settings, Labeler label, ConvertReport& report);

    void File(const Found& found) override;
    void Problem(std::string path, std::string reason) override;
    // Names from a pipe wait for more: what is written is put in place now.
    void Pause() override { CommitPending(); }
    void NotEntered(const std::string& /*path*/) override { ++notEntered_; }

    // The last lines: the body-only candidates of a dry run, then the summary.
    void Finish();
    [[nodiscard]] bool Failed() const noexcept { return failed_; }

private:
    void Convert(const Found& found);
    void Restore(const Found& found);
    void Count(const std::string& path, Skip skip, const std::string& detail);
    void CommitPending();

    ConvertSettings settings_;
    // Where its labels are asked from: the program's own thread, which never
    // moves into a folder; kept, so that what it learns of /proc is kept too.
    AskingPlace place_;
    Labeler label_;
    ConvertReport& report_;
    std::size_t seen_ = 0;
    std::size_t done_ = 0;
    std::size_t keptEarlier_ = 0;  // originals of an earlier conversion, left alone
    std::size_t notRead_ = 0;      // other users' files in the folders, decided unread
    std::size_t problems_ = 0;
    std::size_t notEntered_ = 0;  // subfolders of a named folder, without -r
    std::vector<std::size_t> skipped_ = std::vector<std::size_t>(SkipKinds);
    std::vector<std::string> bodyOnly_;  // dry run: LAT heads with a code-page body
    // Written beside their originals, waiting for one flush to disk.
    std::vector<PreparedFile> pending_;
    std::vector<std::pair<std::string, std::string>> pendingLines_;  // path, line
    bool failed_ = false;
};

}  // namespace glyphset::tool
