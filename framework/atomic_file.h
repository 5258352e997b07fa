// Writing the small files the program keeps between runs, replaced whole: a reader, or the next
// run after a crash or a power cut, finds the old content or the new, never a part of either.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "framework/result.h"

namespace kelvaro::framework {

// The system calls a write makes, so that a test can make any of them fail.
struct FileCalls {
  std::function<int(char* pattern)> make_temporary;  // mkostemp with O_CLOEXEC
  std::function<ssize_t(int fd, const void* bytes, std::size_t size)> write;
  std::function<int(int fd)> sync;
  std::function<int(const char* from, const char* to)> rename;
};

const FileCalls& system_file_calls();

// Creates the folder and its missing parents, each one only this user may enter (0700).
Status create_folders(const std::string& folder);

// Creates the file's folder (0700, with its missing parents), writes the content to a temporary
// file beside the target (0600, not inherited by programs the process starts), flushes it to the
// disk, renames it over the target and flushes the folder. The error says which step failed and
// why; the target is then untouched and the temporary file gone.
Status write_file_atomically(const std::string& path, std::string_view content,
                             const FileCalls& calls = system_file_calls());

// The name a write of `file_name` gives its temporary file: a dot, the name without its own
// leading dots, a dot and six letters or digits.
bool is_temporary_of(std::string_view name, std::string_view file_name);

// Removes from the folder the temporary files that writes of these files left when the process
// died before renaming them; nothing else in it is touched.
void remove_stale_temporaries(const std::string& folder,
                              std::initializer_list<std::string_view> file_names);

}  // namespace kelvaro::framework
