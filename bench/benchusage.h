#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>

// What a benchmark's command line asks for before anything runs: its usage, for "--help" or
// "-h", or a word on what it does not take. A benchmark takes minutes and gigabytes, so an
// argument it does not know stops it rather than letting it run with what it took it for.
// main() only.
namespace benchusage {

// An option a benchmark takes, and whether a value follows it.
struct Option {
    const char *name;
    bool takesValue;
};

// Whether `argument` may stand without an option before it; null takes none.
using PlainCheck = std::function<bool(const char *argument)>;

// 0 once `usage` is printed on standard output, when the command line holds "--help" or "-h";
// 2 once the argument that is wrong is named on standard error, when it holds an
// option (an argument that begins with "-") not in `options`, an option without its value, or a
// plain argument that `plain` refuses; nullopt when the benchmark is to run.
inline std::optional<int> answerCommandLine(int argc, char **argv, const char *usage,
                                            std::initializer_list<Option> options,
                                            const PlainCheck &plain) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    for (int i = 1; i < argc; ++i) {
        const char *argument = argv[i];
        const char *wrong = nullptr;
        if (argument[0] == '-' && argument[1] != '\0') {
            const Option *known = nullptr;
            for (const Option &option : options)
                if (std::strcmp(option.name, argument) == 0) known = &option;
            if (!known)
                wrong = "unknown option";
            else if (known->takesValue && ++i >= argc)
                wrong = "no value after";
        } else if (!plain || !plain(argument)) {
            wrong = "unexpected argument";
        }
        if (wrong) {
            std::fprintf(stderr, "%s: %s %s (--help tells what it takes)\n", argv[0], wrong,
                         argument);
            return 2;
        }
    }
    return std::nullopt;
}

// Whether `argument` is a whole number above 0.
inline bool isCount(const char *argument) {
    if (!*argument) return false;
    for (const char *at = argument; *at; ++at)
        if (*at < '0' || *at > '9') return false;
    return std::strspn(argument, "0") < std::strlen(argument);
}

}  // namespace benchusage
