#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace SceneNodes {

// The template of an output that writes the output file itself.
inline constexpr const char* DefaultFileNameTemplate = "$(OutputFilename)";

// Resolves an output's file name template against the session's output file (absolute, with extension).
// Placeholders, each accepted as $(Name) or ${Name}:
//   OutputFilename, OutputFile.Absolute  the output file's absolute path
//   OutputFile.Path                      its folder
//   OutputFile.Name                      its name without extension
//   OutputFile.Extension                 its extension without the dot
// A relative result is taken relative to the output file's folder. No value for an unknown placeholder, an
// unclosed one, a result without a file name, or a template or output file holding a control character.
std::optional<std::filesystem::path> resolveOutputTemplate(const std::string& fileNameTemplate,
                                                           const std::filesystem::path& outputFile);

// True when file lies in folder or one of its subfolders, compared by name after "." and ".." are resolved; a
// relative file is taken relative to folder. Every output of a session must: a template may name subfolders
// but never leave the session's folder.
bool liesInside(const std::filesystem::path& file, const std::filesystem::path& folder);

// True when file's name ends in ".partial" (in any letter case): such a name marks an unfinished file
// (scene/OutputFiles.h), and a finished output named so could be taken for a leftover. No output may have
// one.
bool namesAPartialFile(const std::filesystem::path& file);
inline constexpr const char* PartialNameProblem =
    "ends in \".partial\", which marks unfinished files; choose another extension or file name";

} // namespace SceneNodes
