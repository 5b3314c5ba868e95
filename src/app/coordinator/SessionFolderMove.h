// Moving a stopped recording's session folder into the recording folder that is active when it
// stops (the user may pick another folder while it records), before it is handed to processing.
// The move never loses the recording: any failure leaves the folder where the recorder put it.
//
// Threading: main thread (a rename within the data directory); never throws.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace murmelvane::app {

struct SessionFolderMove {
  using Notify = std::function<void(const std::string& title, const std::string& body)>;
  using PrintLine = std::function<void(const std::string&)>;

  // The audio file's path from now on: the same file in its new folder when the folder moved, else
  // `audioURL` unchanged. A failed move posts "Folder Move Failed" through `notify`. `printLine`
  // gets the "Moved recording to …" line (standard output when empty).
  // `dataDirectory` is the data folder as the recorder's worker read it.
  static std::filesystem::path moveSessionToActiveFolder(const std::filesystem::path& audioURL,
                                                         const std::filesystem::path& dataDirectory,
                                                         const Notify& notify,
                                                         const PrintLine& printLine = {});
};

}  // namespace murmelvane::app
