// Moving a selection of list rows, as plain values: the new order of the
// rows (old row numbers) and the rows selected afterwards.
#pragma once

#include <QList>

namespace quorvel {

struct RowMoves {
    QList<int> order; // order[newRow] = oldRow
    QList<int> selected; // the moved rows' new places, ascending

    bool changed() const;

    // The selected `rows` taken out and put, in their order, where the gap
    // before old row `target` (0..count) was.
    static RowMoves to(int count, QList<int> rows, int target);
    // Each selected row one place up (step -1) or down (+1); a row at the
    // end, or behind one that cannot move, stays.
    static RowMoves by(int count, QList<int> rows, int step);
};

} // namespace quorvel
