#include "walk/walk.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "walk/folders.hpp"
#include "walk/name_rules.hpp"
#include "walk/names_source.hpp"

namespace glyphset::tool {
namespace {

// A folder being walked: its entries in byte-wise name order, and how far
// the walk has come through them.
struct Frame {
    std::string path;
    Folder folder;
    std::vector<Child> children;
    std::size_t next = 0;
    std::uint64_t visit = 0;  // which opening of the folder its descriptor is
};

constexpr std::size_t NamesChunk = 65536;

class Walker {
public:
    Walker(WalkSink& sink, bool recursive, std::size_t budget)
        : sink_(sink), recursive_(recursive), budget_(std::max<std::size_t>(budget, 1)) {}

    // A command-line argument: the names it stands for where the program
    // expands wildcards itself (Windows).
    void CommandLine(const std::string& argument) {
        std::string folder;
        std::string pattern;
        if (recursive_ && SplitPattern(argument, folder, pattern)) {
            // -r *.txt: the files the pattern names in every folder below.
            pattern_ = std::move(pattern);
            const std::size_t problems = problems_;
            matched_ = 0;
            Tree(NativeName(folder.empty() ? "." : folder));
            if (matched_ == 0 && problems == problems_) {
                Problem(argument, "no file matches this pattern");
            }
            pattern_.clear();
            return;
        }
        std::vector<std::string> names;
        std::string error;
        if (!ExpandWildcards(argument, names, error)) {
            Problem(argument, error);
        }
        for (const std::string& name : names) {
            Argument(name, false);
        }
    }

    // A name as the user gave it, on the command line or in a names file.
    void Argument(const std::string& name, bool fromNamesFile) {
        const std::string argument = NativeName(name);
        const Look look = LookAt(argument);
        switch (look.kind) {
            case NameKind::Folder:
                // A names file lists what to label; a folder in it is
                // entered only when asked to walk.
                if (fromNamesFile && !recursive_) {
                    File(argument, WholeNameFolder(), argument);
                } else {
                    Tree(argument);
                }
                break;
            case NameKind::File:
                File(argument, WholeNameFolder(), argument);
                break;
            case NameKind::Missing:
                // A list written on Windows: every name ends in its CR.
                if (fromNamesFile && !argument.empty() && argument.back() == '\r') {
                    Problem(argument,
                            look.error + " (the name ends in a carriage return: the list has CRLF line ends)");
                    break;
                }
                Problem(argument, look.error);
                break;
            case NameKind::Unreachable:
                Problem(argument, look.error);
                break;
        }
    }

    void NamesFile(const tool::NamesFile& names) {
        const std::string shown = names.file == "-" ? "standard input" : names.file;
        NamesSource source;
        std::string error;
        if (!OpenNamesSource(names.file, source, error)) {
            Problem(shown, "cannot read names: " + error);
            return;
        }
        const std::size_t longest = LongestName();
        std::string name;
        std::size_t number = 1;
        bool holdsNul = false;
        bool tooLong = false;
        const auto take = [&] {
            const std::string where = shown + ":" + std::to_string(number);
            if (holdsNul) {
                Problem(where, "NUL byte in the name (names ended by NUL bytes are read with --files0-from)");
            } else if (tooLong) {
                Problem(where, "name longer than " + std::to_string(longest) + " bytes, the longest the system opens");
            } else {
                if (names.separator == '\n') {
                    TrimLineEnd(name);
                }
                if (!name.empty()) {
                    Argument(name, true);
                }
            }
            name.clear();
            holdsNul = false;
            tooLong = false;
            ++number;
        };
        const auto consume = [&](std::string_view text) {
            for (const char byte : text) {
                if (byte == names.separator) {
                    take();
                } else if (byte == '\0') {
                    holdsNul = true;
                } else if (tooLong) {
                    // The rest of an endless line is never kept.
                } else if (name.size() == longest) {
                    tooLong = true;
                    std::string().swap(name);
                } else {
                    name += byte;
                }
            }
        };
        // Lists as this system's programs write them (on Windows UTF-16,
        // UTF-8, the console's code page or ANSI), read on as UTF-8 names.
        ListDecoder decoder = NamesListDecoder(names.separator);
        std::string decoded;
        std::vector<char> chunk(NamesChunk);
        long got = 0;
        while ((got = ReadNames(source, chunk.data(), chunk.size(), error)) > 0) {
            consume(decoder.Transcode({chunk.data(), static_cast<std::size_t>(got)}, decoded));
            // Names from a pipe or a terminal are labelled as they come:
            // what has arrived is handed on before waiting for more.
            if (!source.regular && !MoreWaiting(source)) {
                sink_.Pause();
            }
        }
        decoder.FinishText(decoded);
        consume(decoded);
        if (!name.empty() || holdsNul || tooLong) {
            take();
        }
        CloseNamesSource(source);
        if (got < 0) {
            Problem(shown, "cannot read names: " + error);
        }
    }

    [[nodiscard]] bool Walked() const noexcept { return walked_; }

private:
    void File(const std::string& path, int folder, const std::string& name, std::uint64_t visit = 0) {
        const Found found{path, folder, name.c_str(), visit};
        sink_.File(found);
    }

    void Problem(std::string path, std::string reason) {
        walked_ = false;
        ++problems_;
        sink_.Problem(std::move(path), std::move(reason));
    }

    // Opens and lists a folder; false when it cannot be (said through the sink).
    bool Enter(const Frame* parent, const std::string& name, std::string path, std::vector<Frame>& stack) {
        Frame frame{std::move(path), {}, {}, 0, 0};
        bool noFolder = false;
        std::string error;
        if (!OpenFolder(parent != nullptr ? &parent->folder : nullptr, name, frame.path, frame.folder, noFolder,
                        error)) {
            if (noFolder && parent != nullptr) {
                // Swapped for a link or a file since it was listed: labelled
                // as the entry it is now, never entered.
                File(frame.path, parent->folder.descriptor, name, parent->visit);
            } else {
                Problem(frame.path, error);
            }
            return false;
        }
        frame.visit = ++visits_;
        ++held_;
        // Past the budget, the parent gives its descriptor back (before the
        // listing takes one of its own); it is reopened through ".." when
        // the walk climbs back to it.
        if (!stack.empty() && held_ > budget_) {
            Close(stack.back().folder);
        }
        if (!ListFolder(frame.folder, frame.path, frame.children, error)) {
            Problem(frame.path, error);
            ClimbBack(stack, frame.folder, frame.path);
            return false;
        }
        std::sort(frame.children.begin(), frame.children.end(),
                  [](const Child& a, const Child& b) { return a.name < b.name; });
        stack.push_back(std::move(frame));
        return true;
    }

    // Leaves `done` (at `donePath`) for the folder on top of the stack,
    // reopening that one through ".." if it gave its descriptor back; if it
    // cannot be, what is left of it is not walked.
    void ClimbBack(std::vector<Frame>& stack, Folder& done, const std::string& donePath) {
        if (!stack.empty() && !IsOpen(stack.back().folder)) {
            Frame& parent = stack.back();
            const bool unwalked = parent.next < parent.children.size();
            std::string error;
            bool moved = false;
            if (!IsOpen(done)) {
                // `done` itself could not be reopened (and that was said):
                // there is no ".." left to climb through.
                if (unwalked) {
                    Problem(parent.path, "the rest of the folder is not walked: the walk cannot climb back to it");
                }
                parent.next = parent.children.size();
            } else if (ReopenParent(parent.folder, done, moved, error)) {
                parent.visit = ++visits_;
                ++held_;
            } else {
                // A moved folder is named itself, not the parent it left.
                if (moved) {
                    Problem(donePath, unwalked ? error + "; the rest of " + parent.path + " is not walked" : error);
                } else {
                    Problem(parent.path, error);
                }
                parent.next = parent.children.size();
            }
        }
        Close(done);
    }

    void Close(Folder& folder) noexcept {
        if (IsOpen(folder) && held_ > 0) {
            --held_;
        }
        CloseFolder(folder);
    }

    // Lists a folder in byte-wise name order, entering subfolders when
    // recursive, depth first, on a stack of its own.
    void Tree(const std::string& top) {
        std::vector<Frame> stack;
        if (!Enter(nullptr, top, top, stack)) {
            return;
        }
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.children.size()) {
                Folder done = frame.folder;
                const std::string donePath = std::move(frame.path);
                stack.pop_back();
                ClimbBack(stack, done, donePath);
                continue;
            }
            Child& child = frame.children[frame.next++];
            if (!pattern_.empty() && !child.folder) {
                if (!MatchesPattern(pattern_, child.name)) {
                    continue;
                }
                ++matched_;
            }
            std::string path = JoinName(frame.path, child.name);
            const bool enter = child.folder && recursive_;
            if (child.folder && !recursive_) {
                sink_.NotEntered(path);
            }
            if (!child.problem.empty()) {
                Problem(std::move(path), std::move(child.problem));
            } else if (TooLongToOpen(path)) {
                // The module is handed whole names: one this long cannot be opened.
                Problem(std::move(path), enter ? "cannot enter folder: File name too long" : "File name too long");
            } else if (enter) {
                Enter(&frame, child.name, std::move(path), stack);
            } else if (frame.folder.descriptor >= 0) {
                File(path, frame.folder.descriptor, child.name, frame.visit);
            } else {
                File(path, frame.folder.descriptor, path);
            }
        }
    }

    WalkSink& sink_;
    bool recursive_;
    std::size_t budget_;
    std::size_t held_ = 0;
    std::uint64_t visits_ = 0;
    bool walked_ = true;
    std::size_t problems_ = 0;
    std::string pattern_;      // with -r and a wildcard: the files to take below a folder
    std::size_t matched_ = 0;  // how many it took
};

}  // namespace

bool WalkAll(const WalkRequest& request, WalkSink& sink) {
    Walker walker(sink, request.recursive, request.folderBudget);
    for (const std::string& path : request.paths) {
        walker.CommandLine(path);
    }
    for (const NamesFile& names : request.namesFiles) {
        walker.NamesFile(names);
    }
    return walker.Walked();
}

}  // namespace glyphset::tool
