// What decides a file's fate, as the conversion's steps feed it, and the
// names the tool gives its own files while it works.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace glyphset::tool {

enum class Skip : std::uint8_t;
struct Found;
struct Outcome;

// The judge of one file.  The conversion reads the file twice: first every
// byte in order to Feed, then, when Decide says yes, again to Convert, so
// that no file needs to fit in memory.
class Content {
public:
    Content() = default;
    Content(const Content&) = delete;
    Content& operator=(const Content&) = delete;
    virtual ~Content() = default;
    virtual void Feed(std::string_view chunk) = 0;
    // False, with the skip and its detail, when the file is not converted.
    virtual bool Decide(Skip& skip, std::string& detail) = 0;
    // Appends the UTF-8 of `chunk` to `out`; false when it cannot be.
    virtual bool Convert(std::string_view chunk, std::string& out) = 0;
};

// The moments at which what another program does to a name matters most:
// the protocol tells a Watch of each, with the name, so that a test can do
// then, at will, what another program may do at any moment.
enum class Moment : std::uint8_t {
    BeforeExchange,      // the new file is about to take the name
    BeforeExchangeBack,  // what came out of the exchange was not the file held
    BeforePutBack,       // undo: the original is about to take an empty name
};
class Watch {
public:
    Watch() = default;
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;
    virtual ~Watch() = default;
    virtual void At(Moment moment, const std::string& name) = 0;
};

// ".glyphset-utf8-CONVERTED-ORIGINAL-CHECKr": a file of the tool's own,
// for the time it works in a folder.  CONVERTED and ORIGINAL are the two
// files' identities, CHECK binds them to the file system, r says which of
// the two the name was given to (n: the converted file, a: the original
// moved aside).  A name left by a run that was killed is removed by the
// next one only when what it holds proves it: the converted file with no
// other name, or the original with another name (its backup).
inline constexpr std::string_view TemporaryMark = ".glyphset-utf8-";
struct TemporaryOf {
    std::uint64_t converted = 0;
    std::uint64_t original = 0;
    char role = 'n';
};
[[nodiscard]] std::string TemporaryName(std::uint64_t device, const TemporaryOf& of);
// True, with what the name says, when `name` has the form and its check
// is right for `device`.
[[nodiscard]] bool ParseTemporaryName(std::string_view name, std::uint64_t device, TemporaryOf& of);

// For a file that no read of this process can leave its access time alone
// (another user's, on Linux): true, with the skip in `outcome`, when what
// the conversion knows before reading it (its links, the right to replace
// it) already keeps it from being converted, so that nothing of it, not even
// its label, is read.  Nothing is locked or written.
[[nodiscard]] bool RefusedUnread(const Found& found, Outcome& outcome);

}  // namespace glyphset::tool
