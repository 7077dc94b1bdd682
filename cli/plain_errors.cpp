#include "cli/plain_errors.h"

#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <vector>

namespace rcheli {

namespace {

// A number as the help shows a range's ends: 0.001, 1.5, 10000.
std::string shortest(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// An argument that looks like an option: a dash and a letter or a second
// dash ("-" is standard input, "-3" a number).
bool option_like(std::string_view arg) {
  return arg.size() > 1 && arg[0] == '-' && (arg[1] < '0' || arg[1] > '9') && arg[1] != '.';
}

// What the option takes, as its help names it (the type name before any
// check's description), or "a value".
std::string takes(const CLI::App& app, const std::string& name) {
  const CLI::Option* option = app.get_option_no_throw(name);
  if (option == nullptr) return "a value";
  const std::string type = option->get_type_name();
  const std::string shown = type.substr(0, type.find(':'));
  return shown.empty() ? "a value" : shown;
}

// The error's class (CLI11 names some of its errors after the program).
template <typename Kind>
bool is(const CLI::ParseError& error) {
  return dynamic_cast<const Kind*>(&error) != nullptr;
}

// A flag: an option that takes no value.
bool flag(const CLI::App& app, const std::string& name) {
  const CLI::Option* option = app.get_option_no_throw(name);
  return option != nullptr && option->get_expected_max() == 0;
}

}  // namespace

std::string refusal(std::string_view program, std::string_view what) {
  return std::string(program) + ": " + std::string(what) + "; try --help";
}

std::string not_a_whole_number(std::string_view text, std::int64_t min, std::uint64_t max) {
  const std::string head = "'" + std::string(text) + "' is not a whole number";
  // A bound of 20 digits says nothing a pilot needs.
  if (max == UINT64_MAX) return head + ", " + std::to_string(min) + " or more";
  return head + " from " + std::to_string(min) + " to " + std::to_string(max);
}

std::string not_a_whole_number(std::string_view what, std::string_view text, std::int64_t min,
                               std::uint64_t max) {
  return std::string(what) + ": " + not_a_whole_number(text, min, max);
}

std::string plain_words(const CLI::App& app, const CLI::ParseError& error) {
  const std::string what = error.what();
  const std::vector<std::string> left = app.remaining();
  // An option it does not know is the first thing wrong, whatever the
  // parser went on to find missing.
  for (const std::string& arg : left) {
    if (option_like(arg)) return "unknown option " + arg.substr(0, arg.find('='));
  }
  if (is<CLI::ExtrasError>(error) && !left.empty()) {
    return "unexpected argument '" + left.front() + "'";
  }
  constexpr std::string_view kRequired = " is required";
  if (is<CLI::RequiredError>(error) && what.ends_with(kRequired)) {
    return what.substr(0, what.size() - kRequired.size()) + " is missing";
  }
  if (is<CLI::ArgumentMismatch>(error)) {
    // "NAME: 1 required TYPE missing" and the like, or "Expected exactly N
    // arguments to NAME, got M".
    constexpr std::string_view kTo = " arguments to ";
    std::string name;
    if (option_like(what)) {
      name = what.substr(0, what.find(':'));
    } else if (const std::size_t to = what.find(kTo); to != std::string::npos) {
      const std::size_t from = to + kTo.size();
      name = what.substr(from, what.find(',', from) - from);
    }
    if (!name.empty()) return name + " needs " + takes(app, name);
  }
  if (is<CLI::ConversionError>(error)) {
    // "Could not convert: NAME = VALUE"; a flag given a value says NAME first.
    const std::string head = "Could not convert: ";
    if (what.starts_with(head)) {
      const std::size_t equals = what.find(" = ", head.size());
      if (equals != std::string::npos) {
        const std::string name = what.substr(head.size(), equals - head.size());
        if (flag(app, name)) return name + " takes no value";
        return name + ": '" + what.substr(equals + 3) + "' does not read as " + takes(app, name);
      }
    } else if (option_like(what)) {
      return what.substr(0, what.find(':')) + " takes no value";
    }
  }
  const bool excludes = is<CLI::ExcludesError>(error);
  if (excludes || is<CLI::RequiresError>(error)) {
    const std::string_view verb = excludes ? " excludes " : " requires ";
    const std::size_t at = what.find(verb);
    if (at != std::string::npos) {
      const std::string first = what.substr(0, at);
      const std::string second = what.substr(at + verb.size());
      return first + (excludes ? " cannot be used with " : " needs ") + second;
    }
  }
  // The value checks (ours, and the options' own callbacks) word theirs.
  return what;
}

CLI::Validator whole_number(int min, int max) {
  return CLI::Validator(
      [min, max](std::string& text) {
        int v = 0;
        return CLI::detail::lexical_cast(text, v) && v >= min && v <= max
                   ? std::string()
                   : not_a_whole_number(text, min, static_cast<std::uint64_t>(max));
      },
      "INT in [" + std::to_string(min) + " - " + std::to_string(max) + "]");
}

CLI::Validator whole_number_or_more() {
  return CLI::Validator(
      [](std::string& text) {
        // A minus would wrap around to a huge number instead of failing.
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
        std::uint64_t v = 0;
        return digits && CLI::detail::lexical_cast(text, v)
                   ? std::string()
                   : not_a_whole_number(text, 0, UINT64_MAX);
      },
      "");
}

CLI::Validator number(double min, double max) {
  return CLI::Validator(
      [min, max](std::string& text) {
        double v = 0.0;
        // Written so that NaN, which compares false, is outside.
        return CLI::detail::lexical_cast(text, v) && v >= min && v <= max
                   ? std::string()
                   : "'" + text + "' is not a number from " + shortest(min) + " to " +
                         shortest(max);
      },
      "FLOAT in [" + shortest(min) + " - " + shortest(max) + "]");
}

CLI::Validator finite_number() {
  return CLI::Validator(
      [](std::string& text) {
        double v = 0.0;
        return CLI::detail::lexical_cast(text, v) && std::isfinite(v)
                   ? std::string()
                   : "'" + text + "' is not a number";
      },
      "");
}

CLI::Validator one_of(std::initializer_list<const char*> names) {
  std::vector<std::string> all(names.begin(), names.end());
  std::string listed;
  for (std::size_t i = 0; i < all.size(); ++i) {
    listed += (i == 0 ? "" : i + 1 == all.size() ? " or " : ", ") + all[i];
  }
  return CLI::Validator(
      [all, listed](std::string& text) {
        for (const std::string& name : all) {
          if (text == name) return std::string();
        }
        return "'" + text + "' is not " + listed;
      },
      "");
}

}  // namespace rcheli
