/*
 * Scrolls a view to the row that has just started, and decides from moves of the vertical scroll
 * bar whether to go on doing so. rowStarted records the row and scrolls to its cell; scrolled then
 * keeps or drops the following by whether that cell is still in the viewport. Both act through the
 * same scroll bar, so a flag tells the object's own moves from the user's.
 */
#include "app/RunningRowFollower.h"

#include <QAbstractItemView>
#include <QScopedValueRollback>
#include <QScrollBar>

namespace Orvanta {

RunningRowFollower::RunningRowFollower(QAbstractItemView* itemView, int shownColumn)
    : QObject(itemView)
    , view(itemView)
    , column(shownColumn) {
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &RunningRowFollower::scrolled);
}

void RunningRowFollower::batchStarted() {
    active = true;
    runningRow = -1;
    setFollowing(true);
}

void RunningRowFollower::batchEnded() {
    active = false;
    setFollowing(true);
}

void RunningRowFollower::rowStarted(int row) {
    runningRow = row;
    if (following && view->model() && row >= 0 && row < view->model()->rowCount()) {
        // Held over both scrollTo calls and restored on leaving the block; without it their
        // valueChanged would count as the user's scrolling.
        const QScopedValueRollback guard(scrolling, true);
        view->scrollTo(view->model()->index(row, column));
        // Right after the rows changed the first scroll can run on the header's old layout and do nothing.
        if (!rowVisible(row)) {
            view->scrollTo(view->model()->index(row, column));
        }
    }
}

void RunningRowFollower::follow() {
    setFollowing(true);
    // Before the first row has started this is -1, and nothing scrolls.
    rowStarted(runningRow);
}

bool RunningRowFollower::rowVisible(int row) const {
    if (!view->model() || row < 0 || row >= view->model()->rowCount()) {
        return false;
    }
    const QRect rect = view->visualRect(view->model()->index(row, column));
    // A partly shown cell counts as visible.
    return rect.isValid() && view->viewport()->rect().intersects(rect);
}

void RunningRowFollower::scrolled() {
    // Only the user's own scrolling counts, and only during a batch.
    if (scrolling || !active || runningRow < 0) {
        return;
    }
    setFollowing(rowVisible(runningRow));
}

void RunningRowFollower::setFollowing(bool on) {
    if (on != following) {
        following = on;
        emit followingChanged(on);
    }
}

} // namespace Orvanta
