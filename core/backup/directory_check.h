// Which pairs of directories a backup or a restore may use. Texts are not
// compared: "EMPRE001\DATA\" and "Empre001/Data", a relative and an absolute
// path, or a symbolic link may all name one directory. Both are resolved to
// canonical file-system paths (std::filesystem::weakly_canonical, so a
// target not created yet is fine) and refused when equal or when one lies
// inside the other: the target is emptied or overwritten, and it must never
// be (or hold) the source.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

// A refused pair, a missing directory or an unreadable drive; what() is the
// message for the user.
class EBackupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the two file-system paths name one directory or nested ones.
bool DirectoriesOverlap(const std::string& native_a, const std::string& native_b);

// Raises EBackupError("Operación no disponible en directorios especificados")
// when `source` or `target` (stored texts, relative ones taken from
// `relative_to`) is empty, or they overlap, or `protected_directory` (the
// company's data directory, stored form; ignored when empty) overlaps the
// target. A drive that cannot be read raises "Unidad no disponible".
void CheckBackupDirectories(std::string_view source, std::string_view target, std::string_view relative_to,
                            std::string_view protected_directory = {});

// Whether the stored text names an existing directory (relative ones taken
// from `relative_to`); false for an unmapped or unreadable drive.
bool ExistingDirectory(std::string_view stored, std::string_view relative_to = {});

// `path` with a trailing "\" when it has no "\" or "/" at its end.
std::string WithBackslash(std::string path);
