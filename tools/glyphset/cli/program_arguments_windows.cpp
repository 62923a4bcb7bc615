#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/program_arguments.hpp"
#include "text/text_windows.hpp"

namespace glyphset::tool {

namespace {

// The arguments of a command line as Windows programs split it, argv[0]
// included; false when it cannot be split.
bool SplitCommandLine(const wchar_t* line, std::vector<std::wstring>& arguments) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(line, &count);
    if (wide == nullptr) {
        return false;
    }
    arguments.assign(wide, wide + count);
    ::LocalFree(static_cast<void*>(wide));
    return true;
}

// A quoted folder that ends in a backslash, "C:\My Files\" -r, reaches a
// Windows program as C:\My Files" -r (the backslash escapes the closing
// quote), which would swallow every option after it.  No Windows name holds
// a quote: the argument is cut there, the backslash given back, and the
// rest split again as the arguments the user wrote.
void TakeArgument(std::wstring argument, std::vector<std::wstring>& arguments) {
    const std::size_t quote = argument.find(L'"');
    if (quote == std::wstring::npos) {
        arguments.push_back(std::move(argument));
        return;
    }
    arguments.push_back(argument.substr(0, quote) + L'\\');
    std::vector<std::wstring> rest;
    if (SplitCommandLine((L"glyphset " + argument.substr(quote + 1)).c_str(), rest)) {
        for (std::size_t i = 1; i < rest.size(); ++i) {
            TakeArgument(std::move(rest[i]), arguments);
        }
    }
}

// The Windows ways of asking a program for its help: /? and /help.
bool AsksForHelp(std::string_view argument) {
    return argument == "/?" || (argument.size() == 5 &&
                                ::CompareStringOrdinal(Widen(argument).c_str(), 5, L"/help", 5, TRUE) == CSTR_EQUAL);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::wstring> wide;
    std::vector<std::string> arguments;
    if (!SplitCommandLine(::GetCommandLineW(), wide)) {
        arguments.assign(argv, argv + argc);
        return arguments;
    }
    std::vector<std::wstring> taken;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        if (i == 0) {
            taken.push_back(std::move(wide[i]));
        } else {
            TakeArgument(std::move(wide[i]), taken);
        }
    }
    bool options = true;
    for (std::size_t i = 0; i < taken.size(); ++i) {
        std::string argument = Utf8Of(taken[i]);
        options = options && argument != "--";
        arguments.push_back(options && i > 0 && AsksForHelp(argument) ? "--help" : std::move(argument));
    }
    return arguments;
}

}  // namespace glyphset::tool
