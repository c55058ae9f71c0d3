// The mounted file systems as drives: which of /proc/self/mountinfo a user would browse.
#pragma once
#include <string>
#include <vector>

// The mount paths of a mountinfo text that are drives: the root first, then the others in byte
// order. Left out: kernel and pseudo file systems (proc, sysfs, cgroup, devpts and the like),
// mounts under /proc, /sys, /dev and /run (but /run/media), a later mount on the same path
// hiding the earlier, and mount points that are no directory (a container's bind mount of one
// file), as isDirectory tells.
std::vector<std::string> DriveMounts(const std::string& mountInfo,
                                     bool (*isDirectory)(const std::string& path));
// The mount path of mountInfo's file system that holds path (absolute): the longest mount path
// that is path or one of its parents. "/" when none is.
std::string MountHolding(const std::string& mountInfo, const std::string& path);
// Where the layer reads the mount table (/proc/self/mountinfo) when VANTREX_MOUNTINFO names
// none; unit tests give a table of their own.
void UseMountTable(const char* path);
