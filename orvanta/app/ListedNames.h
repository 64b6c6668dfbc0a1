#pragma once

#include <QStringList>

namespace Orvanta {

// Names for a message box, one per line: the first few and a count of the rest, so that a box about
// thousands of files still fits on the screen.
QString listedNames(const QStringList& names);
// "1 item", "2 items", ... for the window's messages.
QString countedItems(qsizetype count);

} // namespace Orvanta
