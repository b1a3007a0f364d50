#pragma once
// The file version of a program file, as the about window shows it.
//
// The version lives in the program file itself as an ELF note owned by
// "Quillet" (type kVersionNoteType) whose descriptor holds two 32-bit words in
// the file's byte order: (major << 16 | minor) and (patch << 16 | tweak), the
// same split as a Windows fixed file-info block. resources/version_note.S.in
// writes it at link time.
#include <cstdint>
#include <string>

inline constexpr char kVersionNoteOwner[] = "Quillet";
inline constexpr std::uint32_t kVersionNoteType = 1;
inline constexpr char kUnknownVersionText[] = "Unknown version";

// "Version" followed at once by the four 16-bit words joined by ".",
// e.g. "Version1.1.0.0".
std::string FormatVersion(std::uint32_t ms, std::uint32_t ls);

// The version text of the ELF file at `path`, or "Unknown version" when the
// file is missing, unreadable, not ELF, malformed or carries no version note.
// Never throws for any file content.
std::string VersionTextOfFile(const std::string& path);

// Full path of the running program file; empty when the platform cannot tell.
std::string RunningProgramPath();
