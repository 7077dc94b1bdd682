// A wrong command line in plain words, the same on every program: one
// line, "PROGRAM: WHAT; try --help", never the parser's own jargon nor the
// whole usage scrolling the line away. The checks of option values that
// word their refusal so, and the wording of a number out of its range,
// live here too, so that every program words the same mistake alike.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace CLI {
class App;
class ParseError;
class Validator;
}  // namespace CLI

namespace rcheli {

// The exit status of a command line that is refused.
inline constexpr int kCommandLineStatus = 2;

// "PROGRAM: WHAT; try --help" (no newline).
std::string refusal(std::string_view program, std::string_view what);

// What CLI11 refused in `app`, in plain words without the program's name:
// "unknown option --bogus", "--ticks needs N", "FILE is missing",
// "--port cannot be used with --keyboard-sticks", or a value check's own
// words ("--lesson: '0' is not a whole number from 1 to 9").
std::string plain_words(const CLI::App& app, const CLI::ParseError& error);

// "'TEXT' is not a whole number from MIN to MAX", and with WHAT in front
// ("WHAT: ..."), as every program words a number out of its range.
std::string not_a_whole_number(std::string_view text, std::int64_t min, std::uint64_t max);
std::string not_a_whole_number(std::string_view what, std::string_view text, std::int64_t min,
                               std::uint64_t max);

// Value checks worded so. Each takes what CLI11's own conversion of the
// option's type takes, refusing NaN where a range is asked.
CLI::Validator whole_number(int min, int max);                    // an int option's range
CLI::Validator whole_number_or_more();                            // digits only, into 64 bits
CLI::Validator number(double min, double max);                    // a double option's range
CLI::Validator finite_number();                                   // any finite double
CLI::Validator one_of(std::initializer_list<const char*> names);  // exactly one of the names

}  // namespace rcheli
