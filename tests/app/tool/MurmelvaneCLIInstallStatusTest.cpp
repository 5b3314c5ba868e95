// label: integration
// The `murmelvane` command's status and installer over temporary folders: tools that are shell
// scripts printing a version, the real tool of this build, a shell lookup over a chosen search path,
// and a fake pkexec on that path that records its arguments and then runs them (or refuses).
#include "app/tool/MurmelvaneCLIInstallStatus.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/TempDir.h"
#include "support/TestEnvironment.h"

namespace murmelvane::app {
namespace {

namespace fs = std::filesystem;
using Status = MurmelvaneCLIInstallStatus;

fs::path executableScript(const fs::path& path, const std::string& body) {
  fs::create_directories(path.parent_path());
  testing::writeFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

fs::path versionTool(const fs::path& path, const std::string& version) {
  return executableScript(path, "[ \"$1\" = --version ] && echo 'murmelvane " + version + "' && exit 0\nexit 2\n");
}

std::vector<std::string> recordedLines(const fs::path& file) {
  std::ifstream in(file);
  std::vector<std::string> result;
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

class CLIInstallFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(managedFolder());
    fs::create_directories(otherBin());
  }

  fs::path root() const { return folder_.path(); }
  fs::path tool() const { return root() / "app" / "murmelvane-cli"; }
  fs::path managedFolder() const { return root() / "usr-local-bin"; }
  fs::path managed() const { return managedFolder() / "murmelvane"; }
  fs::path userBin() const { return root() / "home" / ".local" / "bin"; }
  fs::path userLink() const { return userBin() / "murmelvane"; }
  fs::path otherBin() const { return root() / "other-bin"; }
  fs::path fakeBin() const { return root() / "fake-bin"; }
  fs::path pkexecArguments() const { return root() / "pkexec-arguments"; }

  // The environment with a search path of the given folders (the fake pkexec's first).
  Status::Environment environment(const std::vector<fs::path>& search) const {
    Status::Environment environment;
    environment.bundledCandidates = {tool()};
    environment.managedPath = managed();
    environment.userBinFolder = userBin();
    std::string path = fakeBin().string();
    for (const fs::path& folder : search) path += ":" + folder.string();
    path += ":/usr/bin:/bin";
    environment.searchPath = path;
    environment.shellLookup = {"/bin/sh", "-c", "command -v murmelvane"};
    environment.shellEnvironment = std::map<std::string, std::string>{{"PATH", path}};
    // The system folder the link goes into is root's: only pkexec may write it.
    environment.writableWithoutPrivileges = [this](const fs::path& folder) { return folder != managedFolder(); };
    return environment;
  }

  // A pkexec that writes its arguments one per line, then runs them (status 0) or answers `status`.
  void fakePkexec(int status) {
    std::string body = "printf '%s\\n' \"$@\" > '" + pkexecArguments().string() + "'\n";
    body += status == 0 ? std::string("exec \"$@\"\n") : "echo 'Request dismissed' >&2\nexit " + std::to_string(status) + "\n";
    executableScript(fakeBin() / "pkexec", body);
  }

  platform::TempDir folder_;
};

TEST_F(CLIInstallFolders, StatusRows) {
  // Nothing anywhere.
  auto status = Status::current(environment({managedFolder()}));
  Status nothing;
  nothing.managedPath = managed().string();
  nothing.message = "CLI is not bundled in this app build.";
  EXPECT_EQ(status, nothing);

  versionTool(tool(), "1.15.0");
  status = Status::current(environment({managedFolder()}));
  EXPECT_EQ(status.bundledPath, tool().string());
  EXPECT_EQ(status.bundledVersion, "1.15.0");
  EXPECT_EQ(status.message, "CLI command is not installed yet.");

  // Our link, found by the shell: current.
  fs::create_symlink(tool(), managed());
  status = Status::current(environment({managedFolder()}));
  EXPECT_EQ(status.managedVersion, "1.15.0");
  EXPECT_EQ(status.managedWrapperVersion, Status::currentLinkVersion);
  EXPECT_EQ(status.shellPath, managed().string());
  EXPECT_EQ(status.shellVersion, "1.15.0");
  EXPECT_EQ(status.message, "CLI command is installed and current.");

  // Another command earlier on the shell's path.
  versionTool(otherBin() / "murmelvane", "1.14.2");
  status = Status::current(environment({otherBin(), managedFolder()}));
  EXPECT_EQ(status.shellPath, (otherBin() / "murmelvane").string());
  EXPECT_EQ(status.shellVersion, "1.14.2");
  EXPECT_EQ(status.message, "Installed, but your shell resolves murmelvane to " + (otherBin() / "murmelvane").string() + ".");

  // Our link to an older copy of the tool.
  fs::remove(managed());
  const fs::path older = versionTool(root() / "old" / "murmelvane-cli", "1.14.2");
  fs::create_symlink(older, managed());
  status = Status::current(environment({managedFolder()}));
  EXPECT_EQ(status.managedVersion, "1.14.2");
  EXPECT_EQ(status.message, "CLI command can be updated from the bundled app version.");

  // A file the application did not make, even one of the same version, is no link of ours.
  fs::remove(managed());
  versionTool(managed(), "1.15.0");
  status = Status::current(environment({managedFolder()}));
  EXPECT_EQ(status.managedVersion, "1.15.0");
  EXPECT_EQ(status.managedWrapperVersion, std::nullopt);
  EXPECT_EQ(status.message, "CLI link can be updated from the bundled app version.");

  // A dangling link of ours cannot be started (127): no version, so not installed.
  fs::remove(managed());
  fs::create_symlink(root() / "gone" / "murmelvane-cli", managed());
  status = Status::current(environment({}));
  EXPECT_EQ(status.managedVersion, std::nullopt);
  EXPECT_EQ(status.message, "CLI command is not installed yet.");
  EXPECT_TRUE(Status::isManagedOrAbsent(managed()));

  // Only the shell's command, with and without a version.
  fs::remove(managed());
  status = Status::current(environment({otherBin()}));
  EXPECT_EQ(status.message, "Your shell already has murmelvane v1.14.2 at " + (otherBin() / "murmelvane").string() +
                                ". The app-managed " + managed().string() + " link is not installed.");
  executableScript(otherBin() / "murmelvane", "exit 1\n");
  status = Status::current(environment({otherBin()}));
  EXPECT_EQ(status.message, "Your shell already has murmelvane at " + (otherBin() / "murmelvane").string() +
                                ". The app-managed " + managed().string() + " link is not installed.");

  // The user's own link stands in for the system one.
  fs::create_directories(userBin());
  fs::create_symlink(tool(), userLink());
  status = Status::current(environment({userBin()}));
  EXPECT_EQ(status.managedPath, userLink().string());
  EXPECT_EQ(status.managedVersion, "1.15.0");
  EXPECT_EQ(status.message, "CLI command is installed and current.");

  // Without the tool the status says so whatever is installed.
  fs::remove(tool());
  status = Status::current(environment({userBin()}));
  EXPECT_EQ(status.message, "CLI is not bundled in this app build.");
}

TEST_F(CLIInstallFolders, ABuildTreeToolIsLinkedThroughPkexecAsOneArgument) {
  // This build's own tool, at a path with spaces.
  const fs::path spaced = root() / "my tools" / "murmelvane-cli";
  fs::create_directories(spaced.parent_path());
  fs::copy_file(MURMELVANE_CLI_PATH, spaced);
  ::chmod(spaced.c_str(), 0755);
  auto env = environment({managedFolder()});
  env.bundledCandidates = {root() / "missing" / "murmelvane-cli", spaced};
  fakePkexec(0);

  EXPECT_EQ(MurmelvaneCLIInstaller::install(env), managed());
  EXPECT_EQ(recordedLines(pkexecArguments()),
            (std::vector<std::string>{"/usr/bin/ln", "-sfT", "--", spaced.string(), managed().string()}));
  EXPECT_EQ(fs::read_symlink(managed()), spaced);

  const auto status = Status::current(env);
  ASSERT_TRUE(status.bundledVersion.has_value());
  EXPECT_EQ(status.managedVersion, status.bundledVersion);
  EXPECT_EQ(status.message, "CLI command is installed and current.");

  // Installing again replaces our own link.
  EXPECT_EQ(MurmelvaneCLIInstaller::install(env), managed());
  EXPECT_EQ(fs::read_symlink(managed()), spaced);
}

TEST_F(CLIInstallFolders, ARefusedPkexecLinksIntoTheUsersBinOnThePath) {
  versionTool(tool(), "1.15.0");
  fakePkexec(MurmelvaneCLIInstaller::pkexecDismissed);

  // Not on the search path: the refusal is the answer.
  try {
    MurmelvaneCLIInstaller::install(environment({}));
    ADD_FAILURE() << "installed without rights";
  } catch (const MurmelvaneCLIInstallError& error) {
    EXPECT_EQ(error.code(), MurmelvaneCLIInstallError::installFailed);
    EXPECT_NE(error.description().find("not granted"), std::string::npos) << error.description();
  }
  EXPECT_FALSE(fs::exists(userLink()));

  const auto env = environment({userBin()});
  EXPECT_EQ(MurmelvaneCLIInstaller::install(env), userLink());
  EXPECT_FALSE(fs::exists(fs::symlink_status(managed())));
  EXPECT_EQ(fs::read_symlink(userLink()), tool());
  const auto status = Status::current(env);
  EXPECT_EQ(status.managedPath, userLink().string());
  EXPECT_EQ(status.message, "CLI command is installed and current.");

  // Another refusal (not authorised) and a failure of the privileged run itself.
  fakePkexec(MurmelvaneCLIInstaller::pkexecNotAuthorized);
  EXPECT_EQ(MurmelvaneCLIInstaller::install(env), userLink());
  fakePkexec(1);
  try {
    MurmelvaneCLIInstaller::install(env);
    ADD_FAILURE() << "a failed privileged run fell back";
  } catch (const MurmelvaneCLIInstallError& error) {
    EXPECT_EQ(error.code(), MurmelvaneCLIInstallError::installFailed);
    EXPECT_EQ(error.description(), "Request dismissed");
  }
}

TEST_F(CLIInstallFolders, RefusesWhatItMustNotLinkOrReplace) {
  struct Case {
    const char* name;
    bool withTool;
    mode_t toolMode;
    bool foreignFile;
    bool privileged;
    MurmelvaneCLIInstallError::Code code;
  };
  const std::vector<Case> cases = {
      {"no tool", false, 0755, false, true, MurmelvaneCLIInstallError::bundledCLIMissing},
      {"group-writable tool", true, 0775, false, true, MurmelvaneCLIInstallError::installFailed},
      {"world-writable tool", true, 0757, false, false, MurmelvaneCLIInstallError::installFailed},
      {"foreign file, privileged", true, 0755, true, true, MurmelvaneCLIInstallError::existingCommandNotManaged},
      {"foreign file, direct", true, 0755, true, false, MurmelvaneCLIInstallError::existingCommandNotManaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(tool().parent_path());
    fs::remove(managed());
    fs::remove(pkexecArguments());
    if (c.withTool) {
      versionTool(tool(), "1.15.0");
      ::chmod(tool().c_str(), c.toolMode);
    }
    if (c.foreignFile) testing::writeFile(managed(), "#!/bin/sh\necho someone else's\n");
    fakePkexec(0);
    auto env = environment({userBin()});
    if (!c.privileged) env.writableWithoutPrivileges = [](const fs::path&) { return true; };
    try {
      MurmelvaneCLIInstaller::install(env);
      ADD_FAILURE() << "installed";
    } catch (const MurmelvaneCLIInstallError& error) {
      EXPECT_EQ(error.code(), c.code) << error.description();
      if (c.foreignFile) {
        EXPECT_EQ(error.description(), "A different command already exists at " + managed().string() +
                                           ". Remove it manually or keep using the Debian package.");
      }
    }
    EXPECT_FALSE(fs::exists(pkexecArguments())) << "pkexec ran";
    EXPECT_FALSE(fs::exists(fs::symlink_status(userLink())));
    if (c.foreignFile) {
      EXPECT_EQ(testing::readFile(managed()), "#!/bin/sh\necho someone else's\n");
    } else {
      EXPECT_FALSE(fs::exists(fs::symlink_status(managed())));
    }
  }
}

TEST(MurmelvaneCLIInstallStatusTest, SemanticVersionAndTheSystemsPlaces) {
  EXPECT_EQ(Status::semanticVersion("murmelvane 1.15.0 (build 210)"), "1.15.0");
  EXPECT_EQ(Status::semanticVersion("v2.0"), std::nullopt);
  EXPECT_EQ(Status::semanticVersion("10.20.30.40"), "10.20.30");

  const auto system = Status::Environment::system();
  EXPECT_EQ(system.managedPath, fs::path("/usr/local/bin/murmelvane"));
  EXPECT_EQ(system.userBinFolder.filename(), "bin");
  for (const fs::path& candidate : system.bundledCandidates) EXPECT_EQ(candidate.filename(), "murmelvane-cli");
}

}  // namespace
}  // namespace murmelvane::app
