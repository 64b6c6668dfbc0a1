#pragma once

#include <QString>
#include <QStringList>

// The files of a batch given in a list: one path per line, for schedulers that hand each task a slice.
namespace InputList {

// Reads the paths of path ("-" is standard input). Blank lines are skipped, a line's CR is dropped; nothing
// else is trimmed, since names may begin or end with spaces. False with error set when it cannot be read.
bool read(const QString& path, QStringList& files, QString& error);

// Parses "INDEX/COUNT" (0 <= INDEX < COUNT).
bool parseSlice(const QString& text, int& index, int& count);

// Slice index of count contiguous, nearly equal slices, in order.
QStringList slice(const QStringList& files, int index, int count);

} // namespace InputList
