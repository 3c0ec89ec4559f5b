#pragma once

#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>

#include <QCommandLineParser>
#include <QStringList>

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
// nullopt otherwise.
inline std::optional<int> answerHelp(int argc, char **argv, const char *usage) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
    }
    return std::nullopt;
}

// answerHelp() for a benchmark made with Google Benchmark: `usage`, then the options it takes
// from Google Benchmark.
inline std::optional<int> answerGoogleBenchmarkHelp(int argc, char **argv, const char *usage) {
    const std::optional<int> help = answerHelp(argc, argv, usage);
    if (help)
        std::fputs(
            "Takes Google Benchmark's options, such as --benchmark_filter=REGEX,\n"
            "--benchmark_repetitions=N and --benchmark_list_tests=true.\n",
            stdout);
    return help;
}

// As answerHelp(); and 2 once the argument that is wrong is named on standard error, when the
// command line holds an option (an argument that begins with "-") not in `options`, an option
// without its value, or a plain argument that `plain` refuses; nullopt when the benchmark is to
// run.
//
// A benchmark made with Google Benchmark, which takes its own "--benchmark_…=" options, asks
// answerGoogleBenchmarkHelp() alone before benchmark::Initialize(), and ends with 2 when
// benchmark::ReportUnrecognizedArguments() finds an argument it did not take.
inline std::optional<int> answerCommandLine(int argc, char **argv, const char *usage,
                                            std::initializer_list<Option> options,
                                            const PlainCheck &plain) {
    if (const auto help = answerHelp(argc, argv, usage)) return help;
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

// For a benchmark that reads its options with `parser` (options and positional arguments added):
// the parser's help, as "usage: …", for "--help" or "-h" (0); 2 once the parser's word on what
// is wrong is on standard error; nullopt when the benchmark is to run, with `parser` holding the
// command line `arguments`.
inline std::optional<int> answerCommandLine(QCommandLineParser &parser,
                                            const QStringList &arguments) {
    const QCommandLineOption help = parser.addHelpOption();
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "%s: %s (--help tells what it takes)\n",
                     qPrintable(arguments.value(0)), qPrintable(parser.errorText()));
        return 2;
    }
    if (!parser.isSet(help)) return std::nullopt;
    QString text = parser.helpText();
    if (text.startsWith(QLatin1String("Usage: "))) text[0] = QLatin1Char('u');
    std::fputs(qPrintable(text), stdout);
    return 0;
}

// Whether `argument` is a whole number above 0.
inline bool isCount(const char *argument) {
    if (!*argument) return false;
    for (const char *at = argument; *at; ++at)
        if (*at < '0' || *at > '9') return false;
    return std::strspn(argument, "0") < std::strlen(argument);
}

}  // namespace benchusage
