// Watching one file for changes, so that a view can follow a growing log without polling it.
#pragma once

using WatchHandle = struct FileWatch*;

// Calls changed() on a thread of the layer whenever the file at path may have changed: written
// to, truncated, deleted, renamed away, or created anew under its name. Nothing runs while the
// file stays as it is. 0 or a system error code.
int StartFileWatch(const char* path, void (*changed)(), WatchHandle* handle);
// changed() is not called once this returns. Always 0.
int StopFileWatch(WatchHandle handle);
