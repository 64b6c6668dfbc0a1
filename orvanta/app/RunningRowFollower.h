#pragma once

#include <QObject>

class QAbstractItemView;

namespace Orvanta {

// Keeps the running item in view during a batch while the user leaves the scrolling to it, as a terminal
// follows its output: scrolling away from the running item stops the following, scrolling back to it (or
// follow()) takes it up again.
class RunningRowFollower : public QObject {
    Q_OBJECT

public:
    // column: the one whose cell is brought into view.
    RunningRowFollower(QAbstractItemView* view, int column);

    // A new batch follows from its first item on.
    void batchStarted();
    void batchEnded();
    void rowStarted(int row);
    // Back to the running item, and following again.
    void follow();
    bool isFollowing() const { return following; }

signals:
    void followingChanged(bool following);

private:
    void scrolled();
    bool rowVisible(int row) const;
    void setFollowing(bool on);

    QAbstractItemView* view;
    int column;
    int runningRow = -1;
    bool active = false;
    bool following = true;
    bool scrolling = false;
};

} // namespace Orvanta
