// The views take every colour and corner radius from the Style singleton: no view outside the
// style module's own (src/app/qml/style/) writes a colour as numbers (a "#rrggbb" text, Qt.rgba and
// its kin with numeric channels, Style.hex) or a corner radius as a number. A hand-written value
// drifts from the scheme's (the inset fill was copied fifteen times), skips the contrast the style's
// text colours keep, and is missed when the style changes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;

// The line without its comment: "//" outside a string (URLs in strings keep theirs).
std::string withoutComment(const std::string& line) {
  char quote = 0;
  for (std::size_t at = 0; at + 1 < line.size(); ++at) {
    const char c = line[at];
    if (quote != 0) {
      if (c == '\\') {
        ++at;
      } else if (c == quote) {
        quote = 0;
      }
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '/' && line[at + 1] == '/') {
      return line.substr(0, at);
    }
  }
  return line;
}

// What is wrong with one line of a view, or nothing.
std::string styleFault(const std::string& sourceLine) {
  static const std::regex hexText(R"(["']#[0-9A-Fa-f]{3,8}["'])");
  static const std::regex numericColour(R"(\bQt\.(rgba|rgb|hsla|hsl|hsva|hsv)\(\s*[-+]?[0-9.])");
  static const std::regex styleHex(R"(\bStyle\.hex\()");
  static const std::regex numericRadius(R"(\b[A-Za-z]*[rR]adius\s*:\s*[-+]?[0-9.])");
  const std::string line = withoutComment(sourceLine);
  if (std::regex_search(line, hexText)) return "a colour written as \"#…\"";
  if (std::regex_search(line, numericColour)) return "a colour written as numbers";
  if (std::regex_search(line, styleHex)) return "a colour written as \"#…\" through Style.hex";
  if (std::regex_search(line, numericRadius)) return "a corner radius written as a number";
  return {};
}

TEST(StyleRulesTest, EachKindOfHandWrittenLookIsFoundAndTheStylesOwnFormsPass) {
  const struct {
    const char* line;
    bool fault;
  } cases[] = {
      {R"(    color: "#F4F4F6")", true},
      {R"(    color: Style.dark ? Style.hex("#1D1D23") : Style.hex("#F4F4F6"))", true},
      {R"(    palette.button: '#3a3a3c')", true},
      {R"(    color: Qt.rgba(1, 1, 1, 0.72))", true},
      {R"(    border.color: Qt.rgba(0.5,0.5,0.5,0.1))", true},
      {R"(    color: Qt.hsla(0.6, 0.5, 0.5, 1))", true},
      {R"(    radius: 8)", true},
      {R"(    radius: 3.5)", true},
      {R"(    property real radius: 7)", true},
      {R"(        cornerRadius: 9)", true},
      {R"(    color: Style.insetFill)", false},
      {R"(    color: Qt.rgba(Style.accent.r, Style.accent.g, Style.accent.b, 0.1))", false},
      {R"(    color: Style.alpha(Style.panelInk, 0.14))", false},
      {R"(    color: Style.named[model.tintName])", false},
      {R"(    radius: Style.rowRadius)", false},
      {R"(    radius: height / 2)", false},
      {R"(    radius: parent.radius)", false},
      {R"(    color: "transparent")", false},
      {R"(    text: "Issue #12 is fixed")", false},
      {R"(    onLinkActivated: Qt.openUrlExternally("https://example.com/#section"))", false},
      {R"(    color: Style.accent // was "#007AFF" here)", false},
      {R"(    color: Style.strictHex(event.colorHex))", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(!styleFault(row.line).empty(), row.fault) << styleFault(row.line);
  }
}

TEST(StyleRulesTest, NoViewWritesAColourOrACornerRadiusOfItsOwn) {
  const fs::path views = fs::path(MURMELVANE_SOURCE_DIR) / "src/app/qml";
  const fs::path styleModule = views / "style";
  ASSERT_TRUE(fs::is_directory(views)) << views;
  std::vector<std::string> faults;
  int read = 0;
  for (const auto& entry : fs::recursive_directory_iterator(views)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".qml") continue;
    if (entry.path().parent_path() == styleModule) continue;
    ++read;
    std::ifstream file(entry.path());
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
      if (const std::string fault = styleFault(line); !fault.empty())
        faults.push_back(fs::relative(entry.path(), views).string() + ":" + std::to_string(number) + ": " + fault +
                         ": " + line);
    }
  }
  EXPECT_GT(read, 100) << "the views were read";
  std::ostringstream listed;
  for (const auto& fault : faults) listed << "\n  " << fault;
  EXPECT_TRUE(faults.empty()) << faults.size() << " look(s) written by hand; take them from Style "
                              << "(src/app/style/StyleModel.h):" << listed.str();
}

}  // namespace
}  // namespace murmelvane::app
