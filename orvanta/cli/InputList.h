#pragma once

#include <QString>
#include <QStringList>

namespace Orvanta::Cli {

// The files of a batch given in a list: one path per line, for schedulers that hand each task a slice.
namespace InputList {

// A list beyond this size is refused: a list of a million long paths is far smaller.
inline constexpr qint64 MaxBytes = 64LL * 1024 * 1024;

// Reads the paths of path ("-" is standard input): one per line, or separated by NUL bytes when nullSeparated
// (as find -print0 writes them). In a line list blank lines are skipped and a line's CR is dropped; nothing
// else is trimmed, since names may begin or end with spaces. False with error set when it cannot be read, is
// larger than MaxBytes, or is a line list with a NUL byte in it.
bool read(const QString& path, bool nullSeparated, QStringList& files, QString& error);

// Parses "INDEX/COUNT" (0 <= INDEX < COUNT).
bool parseSlice(const QString& text, int& index, int& count);

// Slice index of count contiguous, nearly equal slices, in order.
QStringList slice(const QStringList& files, int index, int count);

} // namespace InputList

} // namespace Orvanta::Cli
