// scenario_parse_run FILE
// Reads a scenario file and parses it as the simulator does, for timing the
// parser on large files against reading the same file. Prints the number of
// recorded calls or the first error; exit status 0 when it parsed, 1 when it
// did not, 2 for a wrong command line.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "scenario/scenario.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const kobsim::ParseOutcome outcome = kobsim::ParseScenario(text);
    if (outcome.error) {
        std::fprintf(stderr, "%d: %s\n", outcome.error->line, outcome.error->message.c_str());
        return 1;
    }
    size_t calls = 0;
    for (const auto& byCall : outcome.scenario.recordedCalls) calls += byCall.size();
    std::printf("%zu recorded calls\n", calls);
    return 0;
}
