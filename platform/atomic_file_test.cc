#include "platform/atomic_file.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/file_size_limit.h"
#include "tests/temp_folder.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using std::string;

class AtomicFileTest : public ::testing::Test {
 protected:
  string path(const string& name) const { return folder_.path(name); }
  string get(const string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    return string(std::istreambuf_iterator<char>(in), {});
  }
  void put(const string& name, const string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }
  std::vector<string> names() const {
    std::vector<string> all;
    for (const auto& e : fs::directory_iterator(dir_)) all.push_back(e.path().filename().string());
    std::sort(all.begin(), all.end());
    return all;
  }

  testing_folder::TempFolder folder_{"quorvex-atomic"};
  const fs::path& dir_ = folder_.path();
};

TEST_F(AtomicFileTest, TargetAppearsWholeOnlyAtCommit) {
  put("out.txt", "old");
  AtomicFile f(path("out.txt"));
  ASSERT_TRUE(f.ok());
  // Pieces of every size: inside the buffer, across it, larger than it.
  string want;
  for (size_t n : {1u, 100u, 70000u, 3u, 65536u, 200000u}) {
    string piece(n, static_cast<char>('a' + n % 26));
    EXPECT_TRUE(f.write(piece));
    want += piece;
  }
  EXPECT_EQ(get("out.txt"), "old");
  EXPECT_EQ(names().size(), 2u);  // the target and one temporary file
  EXPECT_TRUE(f.commit());
  EXPECT_EQ(get("out.txt"), want);
  EXPECT_EQ(names(), std::vector<string>{"out.txt"});
}

TEST_F(AtomicFileTest, UncommittedLeavesNoTrace) {
  put("out.txt", "old");
  {
    AtomicFile f(path("out.txt"));
    f.write("new");
  }
  EXPECT_EQ(get("out.txt"), "old");
  EXPECT_EQ(names(), std::vector<string>{"out.txt"});
}

TEST_F(AtomicFileTest, TemporaryNamesDifferAndPlantedFilesAreNotOpened) {
  // Files planted under every name an older scheme used stay untouched.
  for (const string& planted :
       {string(".out.txt.tmp"), string("out.txt.tmp"), ".out.txt.tmp" + std::to_string(getpid())}) {
    fs::create_symlink(dir_ / "victim", dir_ / planted);
  }
  put("victim", "keep");
  AtomicFile a(path("out.txt")), b(path("out.txt"));
  ASSERT_TRUE(a.ok());
  ASSERT_TRUE(b.ok());
  EXPECT_EQ(names().size(), 6u);  // two different temporary files
  EXPECT_TRUE(a.commit());
  EXPECT_EQ(get("victim"), "keep");
}

TEST_F(AtomicFileTest, SymlinkAtTargetIsReplacedNotFollowed) {
  fs::create_directory(dir_ / "elsewhere");
  put("elsewhere/victim", "keep");
  fs::create_symlink(dir_ / "elsewhere/victim", dir_ / "out.txt");
  AtomicFile f(path("out.txt"));
  f.write("mine");
  ASSERT_TRUE(f.commit());
  EXPECT_FALSE(fs::is_symlink(dir_ / "out.txt"));
  EXPECT_EQ(get("out.txt"), "mine");
  EXPECT_EQ(get("elsewhere/victim"), "keep");
}

TEST_F(AtomicFileTest, FailedWriteKeepsThePreviousFileAndGivesTheReason) {
  put("out.txt", "previous");
  AtomicFile f(path("out.txt"));
  {
    testing_limits::FileSizeLimit limit(4096);
    f.write(string(3000, 'x'));
    f.write(string(3000, 'y'));  // buffered: the failure may come at commit
    EXPECT_FALSE(f.commit());
  }
  EXPECT_FALSE(f.ok());
  EXPECT_EQ(f.error(), "File too large");
  EXPECT_FALSE(f.write("more"));
  EXPECT_EQ(get("out.txt"), "previous");
  EXPECT_EQ(names(), std::vector<string>{"out.txt"});
}

TEST_F(AtomicFileTest, TargetsThatCannotBeMade) {
  fs::create_directory(dir_ / "taken");
  struct {
    string target;
    bool made;  // the temporary file could be created
    string error;
  } cases[] = {
      {path("missing/out.txt"), false, "No such file or directory"},
      {path("taken"), true, "Is a directory"},  // rename over a directory fails
  };
  for (const auto& c : cases) {
    AtomicFile f(c.target);
    EXPECT_EQ(f.ok(), c.made) << c.target;
    f.write("x");
    EXPECT_FALSE(f.commit()) << c.target;
    EXPECT_EQ(f.error(), c.error) << c.target;
  }
  EXPECT_EQ(names(), std::vector<string>{"taken"});
}

// --- the access a replaced file keeps ----------------------------------------

// Who a file belongs to, named as the cases below name it.
enum class Id { kRunner, kNobody, kOther };

struct Access {
  unsigned mode;
  uid_t uid;
  gid_t gid;
};

Access access_of(const string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return {~0u, 0, 0};
  return {static_cast<unsigned>(st.st_mode & 07777), st.st_uid, st.st_gid};
}

// One case: what stands at the name before the commit, the umask and the
// runner, and what the new file must have.
struct AccessCase {
  const char* name;
  std::function<void(const fs::path& dir)> before;  // makes what stands at dir/"t"
  mode_t mask;
  AtomicFile::Then then;
  bool as_nobody;  // the commit is made by a child running as nobody
  unsigned want_mode;
  Id want_owner;
  Id want_group;
};

class AtomicFileAccessTest : public AtomicFileTest {
 protected:
  void SetUp() override {
    root_ = geteuid() == 0;
    const struct passwd* pw = getpwnam("nobody");
    if (pw != nullptr) {
      nobody_uid_ = pw->pw_uid;
      nobody_gid_ = pw->pw_gid;
    }
    // A group the runner may give a file that is not its own: as root any;
    // otherwise one of its other groups, if it has one.
    if (root_) {
      other_gid_ = nobody_gid_;
    } else {
      gid_t groups[64];
      int n = getgroups(64, groups);
      for (int i = 0; i < n; ++i) {
        if (groups[i] != getegid()) other_gid_ = groups[i];
      }
    }
    // Runs as nobody pass through it.
    fs::permissions(dir_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
  }

  uid_t uid_of(Id id, bool as_nobody) const {
    return id == Id::kNobody || (id == Id::kRunner && as_nobody) ? nobody_uid_ : geteuid();
  }
  gid_t gid_of(Id id, bool as_nobody) const {
    if (id == Id::kOther) return other_gid_;
    return id == Id::kNobody || as_nobody ? nobody_gid_ : getegid();
  }
  bool needs_root(const AccessCase& c) const {
    return c.as_nobody || c.want_owner != Id::kRunner || nobody_uid_ == static_cast<uid_t>(-1);
  }

  // Writes "new" to dir/t and commits, in this process or in a child
  // running as nobody; whether the commit worked.
  bool commit_new(const fs::path& dir, const AccessCase& c) const {
    const string target = (dir / "t").string();
    if (!c.as_nobody) {
      mode_t old = umask(c.mask);
      AtomicFile f(target, c.then);
      f.write("new");
      bool committed = f.commit();
      umask(old);
      return committed;
    }
    pid_t pid = fork();
    if (pid == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(nobody_gid_) != 0 || setuid(nobody_uid_) != 0) _exit(2);
      umask(c.mask);
      AtomicFile f(target, c.then);
      f.write("new");
      _exit(f.commit() ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  bool root_ = false;
  uid_t nobody_uid_ = static_cast<uid_t>(-1);
  gid_t nobody_gid_ = static_cast<gid_t>(-1);
  gid_t other_gid_ = static_cast<gid_t>(-1);
};

// A file "old" of this mode at path, in group gid (-1: the runner's), owned
// by uid (-1: the runner).
void old_file(const fs::path& path, mode_t mode, gid_t gid = static_cast<gid_t>(-1),
              uid_t uid = static_cast<uid_t>(-1)) {
  std::ofstream(path, std::ios::binary) << "old";
  ASSERT_EQ(chown(path.c_str(), uid, gid), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST_F(AtomicFileAccessTest, ReplacedFileKeepsItsAccess) {
  using Then = AtomicFile::Then;
  const uid_t nobody = nobody_uid_;
  const gid_t nogroup = nobody_gid_, other = other_gid_;
  const auto to_nobody = [nobody, nogroup](const fs::path& p) {
    ASSERT_EQ(lchown(p.c_str(), nobody, nogroup), 0) << p;
  };
  const AccessCase cases[] = {
      {"private 0600", [](const fs::path& d) { old_file(d / "t", 0600); }, 022, Then::kLeftAlone, false, 0600,
       Id::kRunner, Id::kRunner},
      {"read-only 0444", [](const fs::path& d) { old_file(d / "t", 0444); }, 022, Then::kLeftAlone, false,
       0444, Id::kRunner, Id::kRunner},
      {"0640 given to a group", [other](const fs::path& d) { old_file(d / "t", 0640, other); }, 022,
       Then::kLeftAlone, false, 0640, Id::kRunner, Id::kOther},
      {"wider than the umask: kept", [](const fs::path& d) { old_file(d / "t", 0666); }, 077,
       Then::kLeftAlone, false, 0666, Id::kRunner, Id::kRunner},
      {"set-id and sticky bits dropped", [](const fs::path& d) { old_file(d / "t", 06775); }, 022,
       Then::kLeftAlone, false, 0775, Id::kRunner, Id::kRunner},
      // What the run needs of its own file afterwards.
      {"read-only table changed later", [](const fs::path& d) { old_file(d / "t", 0444); }, 022,
       Then::kChanged, false, 0644, Id::kRunner, Id::kRunner},
      {"0040 table in a group", [other](const fs::path& d) { old_file(d / "t", 0040, other); }, 022,
       Then::kChanged, false, 0640, Id::kRunner, Id::kOther},
      {"unreadable file read back", [](const fs::path& d) { old_file(d / "t", 0200); }, 022, Then::kReadBack,
       false, 0600, Id::kRunner, Id::kRunner},
      // A new file: 0666 less the umask.
      {"new, umask 022", [](const fs::path&) {}, 022, Then::kLeftAlone, false, 0644, Id::kRunner,
       Id::kRunner},
      {"new, umask 077", [](const fs::path&) {}, 077, Then::kLeftAlone, false, 0600, Id::kRunner,
       Id::kRunner},
      {"new, umask 027", [](const fs::path&) {}, 027, Then::kLeftAlone, false, 0640, Id::kRunner,
       Id::kRunner},
      {"new, no umask", [](const fs::path&) {}, 0, Then::kLeftAlone, false, 0666, Id::kRunner, Id::kRunner},
      {"new table, umask 0277", [](const fs::path&) {}, 0277, Then::kChanged, false, 0600, Id::kRunner,
       Id::kRunner},
      // Not a regular file at the name: nothing of it, nor of what it points at.
      {"symlink to a 0600 file elsewhere",
       [other](const fs::path& d) {
         fs::create_directory(d / "elsewhere");
         old_file(d / "elsewhere" / "f", 0600, other);
         fs::create_symlink(d / "elsewhere" / "f", d / "t");
       },
       022, Then::kLeftAlone, false, 0644, Id::kRunner, Id::kRunner},
      {"symlink to nothing", [](const fs::path& d) { fs::create_symlink(d / "gone", d / "t"); }, 027,
       Then::kLeftAlone, false, 0640, Id::kRunner, Id::kRunner},
      {"FIFO", [](const fs::path& d) { ASSERT_EQ(mkfifo((d / "t").c_str(), 0600), 0); }, 022,
       Then::kLeftAlone, false, 0644, Id::kRunner, Id::kRunner},
      // A name with another link: the name gets the new file with the old
      // access, the other link keeps the old bytes.
      {"hard-linked 0640 in a group",
       [other](const fs::path& d) {
         old_file(d / "other-link", 0640, other);
         fs::create_hard_link(d / "other-link", d / "t");
       },
       022, Then::kLeftAlone, false, 0640, Id::kRunner, Id::kOther},
      // A file the run erased just before making it anew counts as replaced;
      // what stands at the name at the commit still comes first.
      {"erased 0640 in a group, made anew",
       [other](const fs::path& d) {
         old_file(d / "t", 0640, other);
         erase_to_remake((d / "t").string());
       },
       022, Then::kLeftAlone, false, 0640, Id::kRunner, Id::kOther},
      {"erased 0444 table, made anew", [](const fs::path& d) {
         old_file(d / "t", 0444);
         erase_to_remake((d / "t").string());
       },
       022, Then::kChanged, false, 0644, Id::kRunner, Id::kRunner},
      {"erased 0600, then a symlink planted",
       [](const fs::path& d) {
         old_file(d / "t", 0600);
         erase_to_remake((d / "t").string());
         fs::create_directory(d / "elsewhere");
         old_file(d / "elsewhere" / "f", 0600);
         fs::create_symlink(d / "elsewhere" / "f", d / "t");
       },
       022, Then::kLeftAlone, false, 0644, Id::kRunner, Id::kRunner},
      {"erased a symlink to a 0600 file",
       [](const fs::path& d) {
         fs::create_directory(d / "elsewhere");
         old_file(d / "elsewhere" / "f", 0600);
         fs::create_symlink(d / "elsewhere" / "f", d / "t");
         erase_to_remake((d / "t").string());
       },
       022, Then::kLeftAlone, false, 0644, Id::kRunner, Id::kRunner},
      {"erased 0600, erased again with nothing there",
       [](const fs::path& d) {
         old_file(d / "t", 0600);
         erase_to_remake((d / "t").string());
         erase_to_remake((d / "t").string());
       },
       022, Then::kLeftAlone, false, 0644, Id::kRunner, Id::kRunner},
      // Root keeps the owner of a user's file in the user's own folder, not
      // of a file someone else left in a folder not theirs.
      {"root: nobody's file in nobody's folder",
       [to_nobody](const fs::path& d) {
         old_file(d / "t", 0600);
         to_nobody(d / "t");
         to_nobody(d);
       },
       022, Then::kLeftAlone, false, 0600, Id::kNobody, Id::kNobody},
      {"root: nobody's file in root's folder",
       [to_nobody](const fs::path& d) {
         old_file(d / "t", 0600);
         to_nobody(d / "t");
       },
       022, Then::kLeftAlone, false, 0600, Id::kRunner, Id::kNobody},
      {"root: a hard link to nobody's file",
       [to_nobody](const fs::path& d) {
         old_file(d / "other-link", 0640);
         to_nobody(d / "other-link");
         fs::create_hard_link(d / "other-link", d / "t");
       },
       022, Then::kLeftAlone, false, 0640, Id::kRunner, Id::kNobody},
      // Run as nobody, who may not give root's group: the group may then do
      // only what others may.
      {"nobody: 0640 in root's group",
       [to_nobody, nobody](const fs::path& d) {
         old_file(d / "t", 0640, 0, nobody);
         to_nobody(d);
       },
       022, Then::kLeftAlone, true, 0600, Id::kNobody, Id::kNobody},
      {"nobody: 0664 in root's group",
       [to_nobody, nobody](const fs::path& d) {
         old_file(d / "t", 0664, 0, nobody);
         to_nobody(d);
       },
       022, Then::kLeftAlone, true, 0644, Id::kNobody, Id::kNobody},
      {"nobody: 0444 table in root's group, changed later",
       [to_nobody, nobody](const fs::path& d) {
         old_file(d / "t", 0444, 0, nobody);
         to_nobody(d);
       },
       022, Then::kChanged, true, 0644, Id::kNobody, Id::kNobody},
      {"nobody: private 0600 of its own",
       [to_nobody](const fs::path& d) {
         old_file(d / "t", 0600);
         to_nobody(d / "t");
         to_nobody(d);
       },
       022, Then::kLeftAlone, true, 0600, Id::kNobody, Id::kNobody},
  };
  int n = 0;
  for (const auto& c : cases) {
    const fs::path dir = dir_ / ("case" + std::to_string(++n));
    if ((needs_root(c) && !root_) || ((c.want_group == Id::kOther) && other_gid_ == static_cast<gid_t>(-1))) {
      std::cout << "skipped (not root, or no other group): " << c.name << "\n";
      continue;
    }
    fs::create_directory(dir);
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    c.before(dir);
    if (HasFatalFailure()) return;
    const string target = (dir / "t").string();
    const bool was_file = fs::is_regular_file(fs::symlink_status(target));
    const Access old = access_of(target);
    ASSERT_TRUE(commit_new(dir, c)) << c.name;
    const Access now = access_of(target);
    EXPECT_EQ(now.mode, c.want_mode) << std::oct << c.name << ": mode 0" << now.mode;
    EXPECT_EQ(now.uid, uid_of(c.want_owner, c.as_nobody)) << c.name;
    EXPECT_EQ(now.gid, gid_of(c.want_group, c.as_nobody)) << c.name;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target))) << c.name;
    std::ifstream in(target, std::ios::binary);
    EXPECT_EQ(string(std::istreambuf_iterator<char>(in), {}), "new") << c.name;
    // Whatever else the old name led to is as it was.
    for (const char* other : {"other-link", "elsewhere/f"}) {
      const fs::path p = dir / other;
      if (!fs::exists(p)) continue;
      std::ifstream o(p, std::ios::binary);
      EXPECT_EQ(string(std::istreambuf_iterator<char>(o), {}), "old") << c.name << ": " << other;
      if (was_file) {
        EXPECT_EQ(access_of(p.string()).mode, old.mode) << c.name << ": " << other;
      }
    }
    if (fs::exists(dir / "elsewhere/f")) {
      EXPECT_EQ(access_of((dir / "elsewhere/f").string()).mode, 0600u) << c.name;
    }
    // Nothing but what the case made and the new file.
    for (const auto& e : fs::directory_iterator(dir)) {
      EXPECT_NE(e.path().filename().string()[0], '.') << c.name << ": " << e.path();
    }
  }
}

// erase_to_remake() erases at once, and what it remembers goes to the next
// AtomicFile for that name only.
TEST_F(AtomicFileAccessTest, AnErasedFilesAccessGoesToOneNewFile) {
  old_file(dir_ / "out.txt", 0600);
  erase_to_remake(path("out.txt"));
  EXPECT_EQ(names(), std::vector<string>{});
  const mode_t old = umask(022);
  {
    AtomicFile other(path("other.txt"));
    other.write("x");
    EXPECT_TRUE(other.commit());
  }
  {
    AtomicFile first(path("out.txt"));
    first.write("new");
    EXPECT_TRUE(first.commit());
  }
  EXPECT_EQ(access_of(path("other.txt")).mode, 0644u);
  EXPECT_EQ(access_of(path("out.txt")).mode, 0600u);
  ASSERT_EQ(unlink(path("out.txt").c_str()), 0);
  {
    AtomicFile second(path("out.txt"));
    second.write("newer");
    EXPECT_TRUE(second.commit());
  }
  umask(old);
  EXPECT_EQ(access_of(path("out.txt")).mode, 0644u);
}

// While it is filled, the temporary file is the runner's alone, whatever
// the umask and the file it will replace.
TEST_F(AtomicFileAccessTest, TemporaryFileIsTheRunnersAlone) {
  old_file(dir_ / "out.txt", 0666);
  mode_t old = umask(0);
  AtomicFile f(path("out.txt"));
  umask(old);
  ASSERT_TRUE(f.ok());
  f.write(string(100000, 'x'));  // past the buffer: on disk now
  int temps = 0;
  for (const auto& e : fs::directory_iterator(dir_)) {
    if (e.path().filename() == "out.txt") continue;
    ++temps;
    EXPECT_EQ(access_of(e.path().string()).mode, 0600u) << e.path();
  }
  EXPECT_EQ(temps, 1);
  ASSERT_TRUE(f.commit());
  EXPECT_EQ(access_of(path("out.txt")).mode, 0666u);
}

// A commit that fails leaves the previous file with its bytes and access.
TEST_F(AtomicFileAccessTest, FailedCommitLeavesThePreviousAccess) {
  const gid_t group = other_gid_ != static_cast<gid_t>(-1) ? other_gid_ : getegid();
  old_file(dir_ / "out.txt", 0440, group);
  const Access before = access_of(path("out.txt"));
  AtomicFile f(path("out.txt"), AtomicFile::Then::kChanged);
  {
    testing_limits::FileSizeLimit limit(4096);
    f.write(string(10000, 'x'));
    EXPECT_FALSE(f.commit());
  }
  const Access after = access_of(path("out.txt"));
  EXPECT_EQ(after.mode, 0440u);
  EXPECT_EQ(after.uid, before.uid);
  EXPECT_EQ(after.gid, group);
  EXPECT_EQ(get("out.txt"), "old");
  EXPECT_EQ(names(), std::vector<string>{"out.txt"});
}

}  // namespace
}  // namespace platform
