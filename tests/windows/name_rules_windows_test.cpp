// How glyphset.exe matches wildcards for -r: Windows' own way, where case
// does not count and *.* means every name, with * free to match anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "walk/name_rules.hpp"

namespace {

using glyphset::tool::MatchesPattern;
using glyphset::tool::SplitPattern;

TEST(WindowsNamesTest, WildcardsMatchAsDirDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool matches;
    };
    const std::vector<Case> cases{
        {"*.txt", "a.txt", true},
        {"*.txt", "Deep.TXT", true},
        {"*.txt", "a.txt.bak", false},
        {"*.txt", "atxt", false},
        {"*.*", "README", true},
        {"?.txt", "ab.txt", false},
        {"a*b*c", "aXbYbZc", true},  // a first * that must give back what it took
        {"a*b*c", "aXbYbZ", false},
        {"\xD0\xBF*", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt", true},  // п* takes Привет.txt
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " against " << c.name;
    }
}

TEST(WindowsNamesTest, OnlyAWildcardInTheLastPartMakesAPattern) {
    struct Case {
        const char* argument;
        bool pattern;
        const char* folder;
        const char* last;
    };
    const std::vector<Case> cases{
        {"*.txt", true, "", "*.txt"},
        {"C:\\Texts\\*.txt", true, "C:\\Texts\\", "*.txt"},
        {"C:*.txt", true, "C:", "*.txt"},
        {"sub/a?.md", true, "sub/", "a?.md"},
        {"C:\\Te*ts\\a.txt", false, "C:\\Te*ts\\", "a.txt"},
        {"C:\\Texts", false, "C:\\", "Texts"},
    };
    for (const Case& c : cases) {
        std::string folder;
        std::string last;
        EXPECT_EQ(SplitPattern(c.argument, folder, last), c.pattern) << c.argument;
        EXPECT_EQ(folder, c.folder) << c.argument;
        EXPECT_EQ(last, c.last) << c.argument;
    }
}

}  // namespace
