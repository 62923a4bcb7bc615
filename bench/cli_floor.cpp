// glyphset_cli_floor: the least a command-line labeller of a tree can cost,
// for `make bench` to set `glyphset -r -j 1` against.  Plain code, one
// thread, no module: it walks the tree with nftw without following links,
// makes per file the system calls the module's value request makes on this
// kernel (bench/module_calls.hpp), and prints each path on a line.
//
// Usage: glyphset_cli_floor TREE
#include <ftw.h>

#include <cstdio>

#include "module_calls.hpp"

namespace {

constexpr int MaxOpenFolders = 64;

int Visit(const char* path, const struct stat* /*entry*/, int type, FTW* /*where*/) {
    if (type == FTW_F || type == FTW_SL || type == FTW_SLN) {
        // Asked once: the module asks each time, which costs it nothing
        // where the flag is offered.
        static const bool regularOnly = glyphset::bench::RegularOnlyOffered("/proc/self/status");
        char head[64];
        static_cast<void>(glyphset::bench::ReadHeadLikeTheModule(path, head, sizeof head, regularOnly));
        std::fputs(path, stdout);
        std::putchar('\n');
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: glyphset_cli_floor TREE\n", stderr);
        return 2;
    }
    if (::nftw(argv[1], Visit, MaxOpenFolders, FTW_PHYS) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
