// One walk of the recordings folder for every rule that looks for sessions in it at launch (the
// discarded folders, the recordings cut by a crash, what cut runs left behind, the sessions to
// recover, the stereo sidecars done with): each folder is listed once, its entries' names and kinds
// kept, and a rule reads that listing before it asks the disk anything more (a modification time
// only for the folders its window of days can hold). A rule that removes or processes what it found
// checks the disk again first: the listing is a filter, never the last word.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Dates.h"

namespace murmelvane {

struct SessionLibraryFolder {
  enum class Kind { file, folder, link, other };
  struct Entry {
    std::string name;
    Kind kind = Kind::file;
  };

  std::filesystem::path path;
  std::size_t depth = 0;  // 0 for the root, 1 right below it
  bool isLink = false;    // a link to a folder: listed through it, never walked below
  // A link that leads out of the data folder (the walk's root): never opened, so it lists nothing
  // and no rule repairs, converts or removes anything where it leads. Said in the log.
  bool refused = false;
  std::vector<Entry> entries;  // hidden ones too, in the order the folder gave them
  std::size_t subtreeEnd = 0;  // the index just past the last folder below this one
  // What the walk was asked to look at inside the folder (a path relative to it), when there: its
  // kind and modification time (through a link, as the rules read files).
  struct Probed {
    std::string name;
    Kind kind = Kind::file;
    platform::TimePoint modified;
  };
  std::vector<Probed> probed;

  bool contains(std::string_view name) const;
  std::optional<Kind> kindOf(std::string_view name) const;
  // The names that do not begin with ".".
  std::vector<std::string> visibleNames() const;
  std::vector<std::string> names() const;
  // The probe's result; nullptr when the walk was not asked for it or found nothing there.
  const Probed* probedEntry(std::string_view probe) const;
};

struct SessionLibraryWalk {
  // Depth first, each folder before the ones below it, the root first. Hidden folders are not
  // entered, links to folders are listed but not walked below (one that leads out of the root, the
  // data folder, is refused and kept with no entries), and a folder that cannot be read is kept
  // with no entries. A root that cannot be read gives no folders at all.
  std::vector<SessionLibraryFolder> folders;
  std::vector<std::string> probes;  // what the walk looked at in each folder

  // `probes` (paths relative to a folder, such as ".recording-health.json") are looked at in every
  // folder whose listing holds their first component, while the folder is open: a rule that needs
  // their time gets it without a lookup of its own.
  static SessionLibraryWalk walk(const std::filesystem::path& root, const std::vector<std::string>& probes = {});

  // Visits the folders below the root in walk order; `visit` returns false to skip what lies below
  // the folder it was given.
  void forEachBelowRoot(const std::function<bool(const SessionLibraryFolder&)>& visit) const;
  // The same over the folders below `root` as a walk would list them (without probes), each handed
  // over as it is listed and kept by nobody: for a reader that needs each folder once and keeps
  // little of it, which a library of many thousand sessions does not then hold whole.
  static void visitBelowRoot(const std::filesystem::path& root,
                             const std::function<bool(const SessionLibraryFolder&)>& visit);
  // The time of `probe` in the folder: from the walk when it looked there (nullopt: nothing was
  // there), else from the disk now.
  std::optional<platform::TimePoint> modified(const SessionLibraryFolder& folder, std::string_view probe) const;
  // The kind of what `probe` names in the folder, the same way.
  std::optional<SessionLibraryFolder::Kind> kindOf(const SessionLibraryFolder& folder, std::string_view probe) const;
};

}  // namespace murmelvane
