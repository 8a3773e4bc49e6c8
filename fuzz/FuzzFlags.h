// Default libFuzzer flags of a target, added to its command line before
// libFuzzer reads it (a flag given on the command line still wins, as the
// later one). For the targets that keep a stack made once per process: its
// state lives on from run to run by design, so libFuzzer's leak check after
// each run would count it; a run that really leaks still shows in the
// process's peak memory (-rss_limit_mb) and in the leak check at exit.
#pragma once

#include <vector>

namespace fuzzsupport {

inline void addDefaultFlags(int* argc, char*** argv, std::vector<const char*> flags) {
    static std::vector<char*> args;
    args.assign(*argv, *argv + 1);
    for (const char* flag : flags) args.push_back(const_cast<char*>(flag));
    args.insert(args.end(), *argv + 1, *argv + *argc);
    args.push_back(nullptr);
    *argc = static_cast<int>(args.size()) - 1;
    *argv = args.data();
}

}  // namespace fuzzsupport
