// Events, mutexes, threads, priority, memory, tones and time.
#include "layer/system.h"

#include <process.h>
#include <windows.h>

#include <cstdlib>
#include <new>

#include "layer/win32/win32_common.h"

EventHandle messageClearEvent = nullptr;
EventHandle keyReadyEvent = nullptr;
EventHandle shellDoneEvent = nullptr;
MutexHandle fileMutex = nullptr;
MutexHandle screenMutex = nullptr;

struct EventObject {
  HANDLE event;
};

struct MutexObject {
  HANDLE mutex;
};

namespace {
constexpr int kTimeout = ERROR_TIMEOUT;  // 1460

DWORD Millis(int32_t millis) {
  return millis < 0 ? INFINITE : DWORD(millis);
}
}  // namespace

int DosCreateEventSem(const char* name, EventHandle* handle) {
  *handle = nullptr;
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name && name[0] ? name : nullptr);
  if (!event) return LastCode();
  *handle = new (std::nothrow) EventObject{event};
  if (!*handle) {
    CloseHandle(event);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return 0;
}

int ClearEvent(EventHandle handle) {
  if (!handle) return ERROR_INVALID_HANDLE;
  return ResetEvent(handle->event) ? 0 : LastCode();
}

int PostEvent(EventHandle handle) {
  if (!handle) return ERROR_INVALID_HANDLE;
  return SetEvent(handle->event) ? 0 : LastCode();
}

int WaitEvent(EventHandle handle, int32_t millis) {
  if (!handle) return ERROR_INVALID_HANDLE;
  DWORD result = WaitForSingleObject(handle->event, Millis(millis));
  return result == WAIT_FAILED ? LastCode() : 0;
}

int QueryEvent(EventHandle handle, int* posted) {
  if (!handle) return ERROR_INVALID_HANDLE;
  DWORD result = WaitForSingleObject(handle->event, 0);
  if (result == WAIT_FAILED) return LastCode();
  *posted = result == WAIT_OBJECT_0 ? 1 : 0;
  return 0;
}

// Win32 mutexes are recursive: the owner may take one again, and leaves it as often.
int DosCreateMutexSem(const char* name, MutexHandle* handle, int initiallyOwned) {
  *handle = nullptr;
  HANDLE mutex =
      CreateMutexA(nullptr, initiallyOwned ? TRUE : FALSE, name && name[0] ? name : nullptr);
  if (!mutex) return LastCode();
  *handle = new (std::nothrow) MutexObject{mutex};
  if (!*handle) {
    CloseHandle(mutex);
    return ERROR_NOT_ENOUGH_MEMORY;
  }
  return 0;
}

int EnterMutex(MutexHandle handle, int32_t millis) {
  if (!handle) return ERROR_INVALID_HANDLE;
  DWORD result = WaitForSingleObject(handle->mutex, Millis(millis));
  // An abandoned mutex is owned by the caller all the same.
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) return 0;
  if (result == WAIT_TIMEOUT) return kTimeout;
  return LastCode();
}

int LeaveMutex(MutexHandle handle) {
  if (!handle) return ERROR_INVALID_HANDLE;
  return ReleaseMutex(handle->mutex) ? 0 : LastCode();
}

// Released only when the try took it: a mutex the caller held before stays held as before.
int ProbeMutex(MutexHandle handle, int* held) {
  if (!handle) return ERROR_INVALID_HANDLE;
  DWORD result = WaitForSingleObject(handle->mutex, 0);
  if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
    ReleaseMutex(handle->mutex);
    *held = 0;
    return 0;
  }
  if (result == WAIT_TIMEOUT) {
    *held = 1;
    return 0;
  }
  return LastCode();
}

intptr_t StartThread(void (*entry)(void*), uint32_t stackSize, void* argument) {
  uintptr_t thread = _beginthread(entry, stackSize, argument);
  return thread == uintptr_t(-1) || thread == 0 ? -1 : intptr_t(thread);
}

// The asked value (-31) lies below what the system takes; a lowering asks for the lowest normal
// priority instead, so that the line count yields to the screen without starving.
int SetOwnPriority(int change) {
  int priority = change < 0   ? THREAD_PRIORITY_LOWEST
                 : change > 0 ? THREAD_PRIORITY_HIGHEST
                              : THREAD_PRIORITY_NORMAL;
  return SetThreadPriority(GetCurrentThread(), priority) ? 0 : LastCode();
}

int ProcessorsAllowed() {
  static const int processors = [] {
    DWORD_PTR process = 0, system = 0;
    int n = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system))
      for (; process; process &= process - 1) ++n;
    if (n <= 0) {
      SYSTEM_INFO info;
      GetSystemInfo(&info);
      n = int(info.dwNumberOfProcessors);
    }
    return n > 0 ? n : 1;
  }();
  return processors;
}

int QueryProcessId(uint32_t* pid) {
  *pid = GetCurrentProcessId();
  return 0;
}

// Without a sound device Beep fails at once; the caller's pause is kept all the same.
int PlayTone(int frequency, int millis) {
  DWORD start = GetTickCount();
  if (frequency >= 37 && frequency <= 32767 && millis > 0) Beep(DWORD(frequency), DWORD(millis));
  DWORD spent = GetTickCount() - start;
  if (millis > 0 && spent < DWORD(millis)) Sleep(DWORD(millis) - spent);
  return 0;
}

int WaitMs(uint32_t millis) {
  Sleep(millis);
  return 0;
}

uint32_t MillisecondClock() {
  return GetTickCount();
}
