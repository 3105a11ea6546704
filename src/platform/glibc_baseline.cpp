#include "platform/glibc_baseline.h"

#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

// The old versions. glibc 2.34 moved the pthread and dl functions from
// libpthread and libdl into libc and gave them a new version there, keeping
// the GLIBC_2.2.5 one as the same function; a process that loads us on an
// older glibc has them in libpthread and libdl, which we also list as needed.
#define MORVANE_OLD_SYMBOL(local, symbol) __asm__(".symver " #local ", " #symbol "@GLIBC_2.2.5")

extern "C" {
int old_pthread_once(pthread_once_t*, void (*)());
int old_pthread_key_create(pthread_key_t*, void (*)(void*));
int old_pthread_key_delete(pthread_key_t);
void* old_pthread_getspecific(pthread_key_t);
int old_pthread_setspecific(pthread_key_t, const void*);
int old_pthread_rwlock_rdlock(pthread_rwlock_t*);
int old_pthread_rwlock_wrlock(pthread_rwlock_t*);
int old_pthread_rwlock_unlock(pthread_rwlock_t*);
int old_pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
int old_pthread_join(pthread_t, void**);
int old_pthread_detach(pthread_t);
int old_pthread_mutex_trylock(pthread_mutex_t*);
void* old_dlopen(const char*, int);
void* old_dlsym(void*, const char*);
void* old_dlvsym(void*, const char*, const char*);
int old_dlclose(void*);
char* old_dlerror();
// Before 2.33 fstat was an inline wrapper around this.
int old_fxstat(int, int, struct stat*);
}
MORVANE_OLD_SYMBOL(old_pthread_once, pthread_once);
MORVANE_OLD_SYMBOL(old_pthread_key_create, pthread_key_create);
MORVANE_OLD_SYMBOL(old_pthread_key_delete, pthread_key_delete);
MORVANE_OLD_SYMBOL(old_pthread_getspecific, pthread_getspecific);
MORVANE_OLD_SYMBOL(old_pthread_setspecific, pthread_setspecific);
MORVANE_OLD_SYMBOL(old_pthread_rwlock_rdlock, pthread_rwlock_rdlock);
MORVANE_OLD_SYMBOL(old_pthread_rwlock_wrlock, pthread_rwlock_wrlock);
MORVANE_OLD_SYMBOL(old_pthread_rwlock_unlock, pthread_rwlock_unlock);
MORVANE_OLD_SYMBOL(old_pthread_create, pthread_create);
MORVANE_OLD_SYMBOL(old_pthread_join, pthread_join);
MORVANE_OLD_SYMBOL(old_pthread_detach, pthread_detach);
MORVANE_OLD_SYMBOL(old_pthread_mutex_trylock, pthread_mutex_trylock);
MORVANE_OLD_SYMBOL(old_dlopen, dlopen);
MORVANE_OLD_SYMBOL(old_dlsym, dlsym);
MORVANE_OLD_SYMBOL(old_dlvsym, dlvsym);
MORVANE_OLD_SYMBOL(old_dlclose, dlclose);
MORVANE_OLD_SYMBOL(old_dlerror, dlerror);
MORVANE_OLD_SYMBOL(old_fxstat, __fxstat);

namespace morvane::platform {
namespace {

struct Search {
  std::uintptr_t pc;
  dl_find_object* result;
};

int visit_object(dl_phdr_info* info, std::size_t, void* data) {
  auto& search = *static_cast<Search*>(data);
  std::uintptr_t low = UINTPTR_MAX;
  std::uintptr_t high = 0;
  bool contains = false;
  const ElfW(Phdr)* eh_frame = nullptr;
  for (ElfW(Half) i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& header = info->dlpi_phdr[i];
    if (header.p_type == PT_LOAD) {
      const std::uintptr_t start = info->dlpi_addr + header.p_vaddr;
      const std::uintptr_t end = start + header.p_memsz;
      if (start < low) low = start;
      if (end > high) high = end;
      contains = contains || (search.pc >= start && search.pc < end);
    } else if (header.p_type == PT_GNU_EH_FRAME) {
      eh_frame = &header;
    }
  }
  if (!contains) return 0;
  dl_find_object& result = *search.result;
  std::memset(&result, 0, sizeof result);
  result.dlfo_map_start = reinterpret_cast<void*>(low);
  result.dlfo_map_end = reinterpret_cast<void*>(high);
  result.dlfo_eh_frame = eh_frame ? reinterpret_cast<void*>(info->dlpi_addr + eh_frame->p_vaddr) : nullptr;
  return 1;
}

using FindObject = int (*)(void*, dl_find_object*);

// glibc's own, where it has one: it needs no lock. Looked up while the
// add-on loads, before anything of ours can throw.
FindObject glibc_find_object = nullptr;

__attribute__((constructor)) void look_up_glibc_find_object() {
  glibc_find_object = reinterpret_cast<FindObject>(old_dlvsym(RTLD_DEFAULT, "_dl_find_object", "GLIBC_2.35"));
}

}  // namespace

int find_object_by_program_headers(void* pc, dl_find_object* result) {
  Search search{reinterpret_cast<std::uintptr_t>(pc), result};
  return dl_iterate_phdr(&visit_object, &search) ? 0 : -1;
}

}  // namespace morvane::platform

extern "C" {

int __wrap_pthread_once(pthread_once_t* once, void (*init)()) { return old_pthread_once(once, init); }
int __wrap_pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return old_pthread_key_create(key, destructor);
}
// libstdc++ takes this one's address to tell whether threads are in use.
int __wrap___pthread_key_create(pthread_key_t* key, void (*destructor)(void*)) {
  return old_pthread_key_create(key, destructor);
}
int __wrap_pthread_key_delete(pthread_key_t key) { return old_pthread_key_delete(key); }
void* __wrap_pthread_getspecific(pthread_key_t key) { return old_pthread_getspecific(key); }
int __wrap_pthread_setspecific(pthread_key_t key, const void* value) { return old_pthread_setspecific(key, value); }
int __wrap_pthread_rwlock_rdlock(pthread_rwlock_t* lock) { return old_pthread_rwlock_rdlock(lock); }
int __wrap_pthread_rwlock_wrlock(pthread_rwlock_t* lock) { return old_pthread_rwlock_wrlock(lock); }
int __wrap_pthread_rwlock_unlock(pthread_rwlock_t* lock) { return old_pthread_rwlock_unlock(lock); }
// What std::thread and std::mutex::try_lock call.
int __wrap_pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*start)(void*), void* argument) {
  return old_pthread_create(thread, attributes, start, argument);
}
int __wrap_pthread_join(pthread_t thread, void** result) { return old_pthread_join(thread, result); }
int __wrap_pthread_detach(pthread_t thread) { return old_pthread_detach(thread); }
int __wrap_pthread_mutex_trylock(pthread_mutex_t* mutex) { return old_pthread_mutex_trylock(mutex); }

void* __wrap_dlopen(const char* file, int mode) { return old_dlopen(file, mode); }
void* __wrap_dlsym(void* handle, const char* name) { return old_dlsym(handle, name); }
int __wrap_dlclose(void* handle) { return old_dlclose(handle); }
char* __wrap_dlerror() { return old_dlerror(); }

// _STAT_VER on x86-64 Linux.
int __wrap_fstat(int fd, struct stat* info) { return old_fxstat(1, fd, info); }

// glibc 2.32 tells libstdc++ through this that no second thread exists, so
// that reference counts need no atomic operations; never claiming so is
// always correct.
char __wrap___libc_single_threaded = 0;

// The unwinder in libgcc (2.35).
int __wrap__dl_find_object(void* pc, dl_find_object* result) {
  if (morvane::platform::glibc_find_object) return morvane::platform::glibc_find_object(pc, result);
  return morvane::platform::find_object_by_program_headers(pc, result);
}

// std::random_device in libstdc++ (2.36); getentropy is 2.25.
std::uint32_t __wrap_arc4random() {
  std::uint32_t value = 0;
  if (getentropy(&value, sizeof value) == 0) return value;
  const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    if (::read(fd, &value, sizeof value) != static_cast<ssize_t>(sizeof value)) value = 0;
    ::close(fd);
  }
  return value;
}

}  // extern "C"
