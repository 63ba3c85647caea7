#pragma once
// Pieces shared by the library's source files.
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform_record/result.hpp"

namespace ziren_config::detail {

// Raises a warning event of target "ziren_config" to the installed sink, if any.
void warn(std::string message, std::vector<std::pair<std::string, std::string>> fields);

// The text with characters of the Unicode White_Space property removed from both ends.
std::string_view trim_ws(std::string_view s);

// A path between double quotes, special characters escaped.
std::string quoted(const std::filesystem::path& p);

// The text of an I/O error: the system's message and its number.
std::string io_text(std::error_code ec);

// The largest settings file read: far above any real one, so that a file that never ends
// (a link to /dev/zero) cannot exhaust memory.
inline constexpr std::size_t MAX_FILE = std::size_t{8} << 20;

// Why a file could not be read, in a text naming it; `missing` when it is simply not there.
struct ReadError {
    bool missing = false;
    std::string text;
};

// The whole file, a regular file only, at most MAX_FILE bytes, without blocking on a FIFO.
// The configuration directory and everything above it may be links (dotfile managers make
// them); so may the file itself, to a regular file.
platform::record::Result<std::string, ReadError> read_file(const std::filesystem::path& p);

// Writes the bytes to "<name>.tmp" beside the target, created anew with O_EXCL|O_NOFOLLOW
// (mode 0600 when they hold secrets, else as the umask has it), flushes them to the disk and
// renames the file over the target: a link in the directory is replaced, never written through.
platform::record::Result<void, std::string> write_replacing(const std::filesystem::path& target,
                                                            std::string_view bytes, bool secret);

// Creates the configuration directory of `target` with its ancestors, following links.
platform::record::Result<void, std::string> create_dir_of(const std::filesystem::path& target);

// Removes the file (a link itself, never its target); a missing file is no error.
platform::record::Result<void, std::string> remove_file(const std::filesystem::path& target);

}  // namespace ziren_config::detail
