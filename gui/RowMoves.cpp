#include "gui/RowMoves.h"

#include <algorithm>
#include <vector>

namespace quorvel {

namespace {

QList<int> validRows(int count, QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.removeIf([count](int row) { return row < 0 || row >= count; });
    return rows;
}

} // namespace

bool RowMoves::changed() const
{
    for (int i = 0; i < order.size(); ++i) {
        if (order[i] != i)
            return true;
    }
    return false;
}

RowMoves RowMoves::to(int count, QList<int> rows, int target)
{
    rows = validRows(count, rows);
    target = std::clamp(target, 0, count);
    std::vector<bool> moving(std::size_t(count), false);
    for (const int row : rows)
        moving[std::size_t(row)] = true;
    RowMoves moves;
    moves.order.reserve(count);
    for (int row = 0; row <= count; ++row) {
        if (row == target) {
            for (const int moved : rows) {
                moves.selected << int(moves.order.size());
                moves.order << moved;
            }
        }
        if (row < count && !moving[std::size_t(row)])
            moves.order << row;
    }
    return moves;
}

RowMoves RowMoves::by(int count, QList<int> rows, int step)
{
    rows = validRows(count, rows);
    QList<int> order(count);
    std::vector<bool> selected(std::size_t(count), false);
    for (int i = 0; i < count; ++i)
        order[i] = i;
    for (const int row : rows)
        selected[std::size_t(row)] = true;
    // Walk towards the end the rows move to, so a blocked row blocks those behind it.
    for (int k = 0; k < count; ++k) {
        const int row = step < 0 ? k : count - 1 - k;
        const int next = row + (step < 0 ? -1 : 1);
        if (!selected[std::size_t(row)] || next < 0 || next >= count || selected[std::size_t(next)])
            continue;
        std::swap(order[row], order[next]);
        selected[std::size_t(row)] = false;
        selected[std::size_t(next)] = true;
    }
    RowMoves moves;
    moves.order = order;
    for (int i = 0; i < count; ++i) {
        if (selected[std::size_t(i)])
            moves.selected << i;
    }
    return moves;
}

} // namespace quorvel
