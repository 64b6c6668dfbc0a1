/*
 * Expands an output's file name template into a normalized path and answers two questions about
 * such paths from their names. The expansion is one pass from left to right in which
 * placeholderValue() supplies the text for each placeholder, derived from the session's output
 * file. resolveOutputTemplate() accepts a result that leaves the folder or has a partial name, so
 * a caller has to ask liesInside() and namesAPartialFile() about it as well. None of this looks at
 * the disk, so links are not resolved.
 */
#include "scene/OutputTemplate.h"

#include "scene/SceneNodes.h"

namespace SceneNodes {
namespace {

std::optional<std::string> placeholderValue(const std::string& name,
                                            const std::filesystem::path& outputFile) {
    if (name == "OutputFilename" || name == "OutputFile.Absolute") {
        return outputFile.string();
    }
    if (name == "OutputFile.Path") {
        return outputFile.parent_path().string();
    }
    if (name == "OutputFile.Name") {
        return outputFile.stem().string();
    }
    if (name == "OutputFile.Extension") {
        const auto extension = outputFile.extension().string();
        // "clip.mp4" gives "mp4". The empty case is kept apart because substr(1) throws on an
        // empty string.
        return extension.empty() ? extension : extension.substr(1);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> resolveOutputTemplate(const std::string& fileNameTemplate,
                                                           const std::filesystem::path& outputFile) {
    // A NUL would cut the name short where the system reads it; a line break makes one name look like two.
    if (hasControlCharacter(fileNameTemplate) || hasControlCharacter(outputFile.string())) {
        return std::nullopt;
    }
    std::string resolved;
    for (std::size_t i = 0; i < fileNameTemplate.size(); ++i) {
        const char c = fileNameTemplate[i];
        // A '$' before any other character, or at the very end, is ordinary text and is copied.
        const bool opens = c == '$' && i + 1 < fileNameTemplate.size() &&
                           (fileNameTemplate[i + 1] == '(' || fileNameTemplate[i + 1] == '{');
        if (!opens) {
            resolved += c;
            continue;
        }
        const char closing = fileNameTemplate[i + 1] == '(' ? ')' : '}';
        const auto end = fileNameTemplate.find(closing, i + 2);
        if (end == std::string::npos) {
            return std::nullopt;
        }
        const auto value = placeholderValue(fileNameTemplate.substr(i + 2, end - i - 2), outputFile);
        if (!value) {
            return std::nullopt;
        }
        resolved += *value;
        // Goes on after the closing bracket, so inserted text is not scanned again: a "$(" in the
        // output file's own name stays as it is.
        i = end;
    }
    std::filesystem::path path(resolved);
    if (!path.has_filename()) {
        return std::nullopt;
    }
    if (path.is_relative()) {
        path = outputFile.parent_path() / path;
    }
    return path.lexically_normal();
}

bool liesInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    const auto base = folder.lexically_normal();
    const auto normal = (file.is_relative() ? base / file : file).lexically_normal();
    auto inner = normal.begin();
    // Compares whole parts, not text: for the folder /a/b the file /a/bc/x fails at "bc", though
    // its text starts with "/a/b".
    for (auto part = base.begin(); part != base.end(); ++part, ++inner) {
        if (part->empty() && std::next(part) == base.end()) {
            break; // the trailing separator of "folder/"
        }
        if (inner == normal.end() || *inner != *part) {
            return false;
        }
    }
    // Something must follow the folder's parts, so the folder itself does not count. The ".." case
    // arises with relative folders: "../x" in the folder ".." becomes "../../x".
    return inner != normal.end() && !inner->empty() && *inner != "..";
}

bool namesAPartialFile(const std::filesystem::path& file) {
    const auto name = file.filename().string();
    const std::string suffix = ".partial";
    if (name.size() < suffix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const char c = name[name.size() - suffix.size() + i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != suffix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace SceneNodes
