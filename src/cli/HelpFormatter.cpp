// The tool's help layout in the classic argument-parser form.
#include "cli/HelpFormatter.h"

#include <vector>

namespace murmelvane::cli {

namespace {

constexpr std::size_t labelColumnWidth = 26;
constexpr const char* indent = "  ";

bool isHelpOrVersion(const CLI::Option* option) {
  for (const auto& name : option->get_lnames()) {
    if (name == "help" || name == "version") {
      return true;
    }
  }
  return false;
}

// The value name of an option or argument, in angle brackets.
std::string valueName(const CLI::Option* option) {
  const std::string typeName = option->get_type_name();
  if (typeName.size() > 2 && typeName.front() == '<' && typeName.back() == '>') {
    return typeName;
  }
  if (option->get_positional()) {
    return "<" + option->get_name(true, false) + ">";
  }
  if (!option->get_lnames().empty()) {
    return "<" + option->get_lnames().front() + ">";
  }
  return "<" + option->get_snames().front() + ">";
}

// Flags take no value (CLI11 expects them with no items).
bool takesValue(const CLI::Option* option) {
  return option->get_items_expected_max() > 0;
}

bool repeats(const CLI::Option* option) {
  return takesValue(option) && option->get_items_expected_max() > 1;
}

// The long name when the option has one, for the synopsis.
std::string synopsisName(const CLI::Option* option) {
  if (!option->get_lnames().empty()) {
    return "--" + option->get_lnames().front();
  }
  return "-" + option->get_snames().front();
}

// "-o, --output <output>": short names first, then long names.
std::string optionLabel(const CLI::Option* option) {
  std::string label;
  for (const auto& name : option->get_snames()) {
    label += (label.empty() ? "-" : ", -") + name;
  }
  for (const auto& name : option->get_lnames()) {
    label += (label.empty() ? "--" : ", --") + name;
  }
  if (takesValue(option)) {
    label += " " + valueName(option);
    if (repeats(option)) {
      label += " ...";
    }
  }
  return label;
}

std::string argumentLabel(const CLI::Option* option) {
  return valueName(option) + (repeats(option) ? " ..." : "");
}

std::string element(const std::string& label, const std::string& text) {
  const std::string padded = indent + label;
  if (text.empty()) {
    return padded + "\n";
  }
  if (padded.size() < labelColumnWidth) {
    return padded + std::string(labelColumnWidth - padded.size(), ' ') + text + "\n";
  }
  return padded + "\n" + std::string(labelColumnWidth, ' ') + text + "\n";
}

std::string helpText(const CLI::Option* option) {
  std::string text = option->get_description();
  const std::string defaultValue = option->get_default_str();
  if (!defaultValue.empty() && takesValue(option)) {
    text += (text.empty() ? "(default: " : " (default: ") + defaultValue + ")";
  }
  return text;
}

std::vector<const CLI::App*> visibleSubcommands(const CLI::App& app) {
  std::vector<const CLI::App*> result;
  for (const auto* sub : app.get_subcommands([](const CLI::App* candidate) {
         return !candidate->get_group().empty() && !candidate->get_name().empty();
       })) {
    result.push_back(sub);
  }
  return result;
}

}  // namespace

std::string HelpFormatter::commandPath(const CLI::App& app) {
  std::string path = app.get_name();
  for (const auto* parent = app.get_parent(); parent != nullptr; parent = parent->get_parent()) {
    path = parent->get_name() + " " + path;
  }
  return path;
}

std::string HelpFormatter::usage(const CLI::App& app) {
  std::string text = commandPath(app);
  if (!visibleSubcommands(app).empty()) {
    return text + " <subcommand>";
  }
  for (const auto* option : app.get_options()) {
    if (isHelpOrVersion(option) || option->get_group().empty()) {
      continue;
    }
    std::string part;
    if (option->get_positional()) {
      part = valueName(option);
      if (repeats(option)) {
        part += " ...";
      }
    } else {
      part = synopsisName(option);
      if (takesValue(option)) {
        part += " " + valueName(option);
      }
      if (repeats(option)) {
        part += " ...";
      }
    }
    text += " " + (option->get_required() ? part : "[" + part + "]");
  }
  return text;
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string, CLI::AppFormatMode) const {
  std::string out;
  const std::string abstract = app->get_description();
  // CLI11 copies a command's footer into the subcommands made under it; a discussion belongs to
  // the command that set it.
  std::string discussion = app->get_footer();
  if (app->get_parent() != nullptr && app->get_parent()->get_footer() == discussion) {
    discussion.clear();
  }
  if (!abstract.empty()) {
    out += "OVERVIEW: " + abstract + "\n\n";
  }
  if (!discussion.empty()) {
    out += discussion + "\n\n";
  }
  out += "USAGE: " + usage(*app) + "\n";

  std::string arguments;
  std::string options;
  const CLI::Option* helpOption = nullptr;
  const CLI::Option* versionOption = nullptr;
  for (const auto* option : app->get_options()) {
    if (option->get_group().empty()) {
      continue;
    }
    if (option->get_positional()) {
      arguments += element(argumentLabel(option), helpText(option));
    } else if (isHelpOrVersion(option)) {
      const auto& names = option->get_lnames();
      (names.front() == "help" ? helpOption : versionOption) = option;
    } else {
      options += element(optionLabel(option), helpText(option));
    }
  }
  // The parser's own flags close the list: the version first, then help.
  if (versionOption != nullptr) {
    options += element(optionLabel(versionOption), versionOption->get_description());
  }
  if (helpOption != nullptr) {
    options += element(optionLabel(helpOption), helpOption->get_description());
  }
  if (!arguments.empty()) {
    out += "\nARGUMENTS:\n" + arguments;
  }
  if (!options.empty()) {
    out += "\nOPTIONS:\n" + options;
  }
  const auto subcommands = visibleSubcommands(*app);
  if (!subcommands.empty()) {
    out += "\nSUBCOMMANDS:\n";
    for (const auto* sub : subcommands) {
      std::string label = sub->get_name();
      for (const auto& alias : sub->get_aliases()) {
        label += ", " + alias;
      }
      out += element(label, sub->get_description());
    }
    // "murmelvane help <subcommand>" at the root; "murmelvane help drive <subcommand>" below it.
    const std::string path = commandPath(*app);
    const auto space = path.find(' ');
    const std::string rootName = path.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : path.substr(space + 1) + " ";
    out += "\n  See '" + rootName + " help " + rest + "<subcommand>' for detailed help.\n";
  }
  return out;
}

}  // namespace murmelvane::cli
