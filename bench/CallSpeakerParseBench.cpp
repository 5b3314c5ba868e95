// Parses a call-window snapshot of the walk's largest size (1200 nodes: a grid of 49 Meet tiles with
// nameplates, controls and a people panel) with every parser a poll may run, and prints the mean time
// of each, so that parsing stays a small part of a poll's 0.28 s budget.
// Usage: bench-CallSpeakerParseBench [--smoke] (the smoke run: a snapshot of a few tiles, parsed once).
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Smoke.h"
#include "core/speakers/CallSpeakerParser.h"

namespace {

using murmelvane::AXSnapshotNode;
using murmelvane::CallSpeakerParser;

std::vector<AXSnapshotNode> meetSnapshot(std::size_t budget) {
  std::vector<AXSnapshotNode> nodes;
  const auto add = [&](std::optional<std::int64_t> parent, std::string role, std::optional<std::string> title,
                       std::vector<std::string> classes = {}) {
    AXSnapshotNode node;
    node.id = static_cast<std::int64_t>(nodes.size());
    node.parentID = parent;
    node.role = std::move(role);
    node.title = std::move(title);
    node.domClasses = std::move(classes);
    nodes.push_back(std::move(node));
    return nodes.back().id;
  };
  const auto page = add(std::nullopt, "AXWebArea", "Meet - Weekly sync");
  const auto grid = add(page, "AXGroup", std::nullopt, {"grid", "Gv1mTb"});
  const auto people = add(page, "AXGroup", "People", {"panel"});
  for (int tile = 0; nodes.size() + 24 < budget; ++tile) {
    const std::string name = "Person " + std::to_string(tile) + " Example";
    const auto box = add(grid, "AXGroup", std::nullopt, {"tile", "oZRSLe", tile == 3 ? "kssMZb" : "idle"});
    const auto plate = add(box, "AXGroup", std::nullopt, {"nameplate", "XEazBc"});
    add(plate, "AXStaticText", name);
    const auto controls = add(box, "AXGroup", std::nullopt, {"controls"});
    for (const char* label : {"Pin", "Mute", "More options for"}) {
      const auto button = add(controls, "AXButton", std::string(label) + " " + name);
      add(button, "AXStaticText", std::string(label));
    }
    const auto row = add(people, "AXRow", std::nullopt, {"row"});
    add(row, "AXStaticText", name);
    add(row, "AXStaticText", tile % 7 == 0 ? "Optional" : "Meeting host");
  }
  return nodes;
}

double meanMilliseconds(int runs, const std::function<void()>& work) {
  work();  // warm the constant word lists
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; ++i) work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
}

}  // namespace

int main(int argc, char** argv) {
  const bool smoke = murmelvane::bench::takeSmoke(argc, argv);
  const auto nodes = meetSnapshot(smoke ? 100 : 1200);
  const std::set<std::string> classes = {"kssMZb", "v5h6Xc"};
  const int runs = smoke ? 1 : 50;
  std::printf("snapshot: %zu nodes\n", nodes.size());
  std::printf("parseGoogleMeet: %.2f ms\n", meanMilliseconds(runs, [&] {
                CallSpeakerParser::parseGoogleMeet(nodes, "Meet - Weekly sync", classes, {});
              }));
  std::printf("meetTileClassesByParticipant: %.2f ms\n", meanMilliseconds(runs, [&] {
                CallSpeakerParser::meetTileClassesByParticipant(nodes, "Meet - Weekly sync");
              }));
  std::printf("sampleTileClasses: %.2f ms\n",
              meanMilliseconds(runs, [&] { CallSpeakerParser::sampleTileClasses(nodes, 25); }));
  std::printf("parseZoom: %.2f ms\n", meanMilliseconds(runs, [&] { CallSpeakerParser::parseZoom(nodes); }));
  std::printf("parseTeams: %.2f ms\n", meanMilliseconds(runs, [&] { CallSpeakerParser::parseTeams(nodes); }));
  return 0;
}
