// The mounted file systems as drives: which rows of a mount table are drives, and which mount
// holds a path. The other unit tests see a table of the root alone, so that the drives of a
// listing do not depend on the machine.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "layer/posix/mounts.h"

namespace {
class RootOnlyMounts : public testing::Environment {
 public:
  void SetUp() override {
    path_ = testing::TempDir() + "vantrex-mountinfo-" + std::to_string(getpid());
    std::ofstream(path_) << "21 1 8:1 / / rw,relatime - ext4 /dev/sda1 rw\n";
    UseMountTable(path_.c_str());
  }
  void TearDown() override { unlink(path_.c_str()); }

 private:
  std::string path_;
};
testing::Environment* const rootOnly = testing::AddGlobalTestEnvironment(new RootOnlyMounts);

// A table as a container and a desktop give it.
const char kTable[] =
    "25 30 0:23 / /sys rw,nosuid - sysfs sysfs rw\n"
    "26 30 0:24 / /proc rw,nosuid - proc proc rw\n"
    "27 30 0:5 / /dev rw,nosuid - devtmpfs udev rw\n"
    "28 27 0:25 / /dev/pts rw - devpts devpts rw\n"
    "29 30 0:26 / /run rw,nosuid - tmpfs tmpfs rw\n"
    "30 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "31 25 0:27 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
    "40 30 8:1 / /boot/efi rw - vfat /dev/sda1 rw\n"
    "41 30 0:40 / /home/u/My\\040Disk rw master:2 - fuse.sshfs u@host:/ rw\n"
    "42 30 0:41 / /srv/nfs rw - nfs4 host:/export rw\n"
    "43 29 8:17 / /run/media/u/STICK rw - vfat /dev/sdb1 rw\n"
    "44 30 8:2 /var/lib/x/hosts /etc/hosts rw - ext4 /dev/sda2 rw\n"
    "45 30 0:50 / /mnt/scratch rw - tmpfs none rw\n"
    "46 30 0:51 / /mnt/scratch rw - tmpfs again rw\n"
    "47 29 0:52 / /run/user/1000 rw - tmpfs tmpfs rw\n"
    "48 30 0:53 / /proc/sys/fs/binfmt_misc rw - binfmt_misc binfmt_misc rw\n";

bool NotTheHostsFile(const std::string& path) {
  return path != "/etc/hosts";
}

TEST(MountTable, DrivesAreTheFileSystemsAUserBrowses) {
  EXPECT_EQ(DriveMounts(kTable, NotTheHostsFile),
            (std::vector<std::string>{"/", "/boot/efi", "/home/u/My Disk", "/mnt/scratch",
                                      "/run/media/u/STICK", "/srv/nfs"}));
  // Without a line for it the root is still the first drive.
  EXPECT_EQ(DriveMounts("45 30 0:50 / /mnt/scratch rw - tmpfs none rw\n", NotTheHostsFile),
            (std::vector<std::string>{"/", "/mnt/scratch"}));
  EXPECT_EQ(DriveMounts("", NotTheHostsFile), (std::vector<std::string>{"/"}));
}

TEST(MountTable, TheMountHoldingAPath) {
  struct {
    const char* path;
    const char* mount;
  } cases[] = {{"/", "/"},
               {"/etc", "/"},
               {"/boot/efi", "/boot/efi"},
               {"/boot/efi/EFI/debian", "/boot/efi"},
               {"/boot/efiX", "/"},
               {"/home/u/My Disk/a", "/home/u/My Disk"},
               {"/run/user/1000/x", "/run/user/1000"}};
  for (auto& c : cases) EXPECT_EQ(MountHolding(kTable, c.path), c.mount) << c.path;
}
}  // namespace
